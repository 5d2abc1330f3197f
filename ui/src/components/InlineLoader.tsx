export function InlineLoader({ label = 'Loading…' }: { label?: string }) {
  return (
    <div className="inline-loader" role="status" aria-busy="true">
      <span className="inline-loader-ring" aria-hidden="true" />
      <span>{label}</span>
    </div>
  );
}
