export function BootScreen({ title = 'Ledgora', message = 'Opening your shop...' }: { title?: string; message?: string }) {
  return (
    <div className="boot-screen" role="status" aria-live="polite">
      <div className="boot-card">
        <svg className="boot-illustration" viewBox="0 0 220 120" aria-hidden="true">
          <rect x="30" y="40" width="160" height="70" rx="6" fill="#F7FBFA" stroke="#0D7377" strokeWidth="3" />
          <path d="M22 40 L40 14 H180 L198 40 Z" fill="#0D7377" />
          <path d="M30 40 q13 14 26.7 0 q13 14 26.7 0 q13 14 26.7 0 q13 14 26.7 0 q13 14 26.7 0 q13 14 26.7 0" fill="#E8A838" />
          <rect x="96" y="68" width="28" height="42" rx="3" fill="#0D7377" opacity="0.85" />
          <rect x="44" y="62" width="36" height="26" rx="3" fill="#0D7377" opacity="0.35" />
          <rect x="140" y="62" width="36" height="26" rx="3" fill="#0D7377" opacity="0.35" />
        </svg>
        <div className="boot-badges" aria-hidden="true">
          <span className="boot-badge">Invoice</span>
          <span className="boot-badge">Stock</span>
          <span className="boot-badge">Pay</span>
        </div>
        <img src="/logo.svg" alt="" width={42} height={42} />
        <h1 className="boot-title">{title}</h1>
        <p className="boot-message">{message}</p>
        <div className="progress-strip" aria-hidden="true"><span /></div>
      </div>
    </div>
  );
}
