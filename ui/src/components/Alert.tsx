import type { ReactNode } from 'react';

export function Alert({ variant = 'danger', children }: { variant?: 'danger' | 'success' | 'info'; children: ReactNode }) {
  if (children === null || children === undefined || children === '') return null;
  return (
    <div className={`alert alert-${variant}`} role={variant === 'danger' ? 'alert' : 'status'}>
      {children}
    </div>
  );
}
