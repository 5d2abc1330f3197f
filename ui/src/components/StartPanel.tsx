import type { ReactNode } from 'react';

/** The centred panel of the start screens, with the logo on top. */
export function StartPanel({ logoSize = 48, narrow = false, children }: { logoSize?: number; narrow?: boolean; children: ReactNode }) {
  return (
    <div className="start-screen">
      <div className={narrow ? 'start-panel start-panel-narrow' : 'start-panel'}>
        <img className="start-logo" src="/logo.svg" alt="" width={logoSize} height={logoSize} />
        {children}
      </div>
    </div>
  );
}
