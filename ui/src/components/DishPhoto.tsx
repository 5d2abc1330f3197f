import { useState } from 'react';

/**
 * A dish's photo; an empty box of the same size when there is none or it
 * cannot be loaded, so a missing picture never shows a broken image.
 */
export function DishPhoto({ src, className, emptyText }: { src: string | null | undefined; className: string; emptyText?: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return <span className={`${className} ${className}-none`}>{emptyText}</span>;
  return <img src={src} alt="" className={className} onError={() => setFailed(src)} />;
}
