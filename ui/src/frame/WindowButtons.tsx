import { useEffect, useState } from 'react';
import { appWindow } from '../bridge/shell';

/** Minimise, maximise or restore, and close; inside the shell only (the caller decides). */
export function WindowButtons() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let alive = true;
    const read = () => {
      appWindow.isMaximized().then(
        (m) => alive && setMaximized(Boolean(m)),
        () => undefined,
      );
    };
    read();
    window.addEventListener('resize', read);
    return () => {
      alive = false;
      window.removeEventListener('resize', read);
    };
  }, []);

  const act = (action: 'minimize' | 'toggle_maximize' | 'close') => {
    appWindow.act(action).catch(() => undefined);
  };

  return (
    <div className="window-buttons" data-no-drag>
      <button type="button" className="window-btn" aria-label="Minimize" title="Minimize" onClick={() => act('minimize')}>─</button>
      <button
        type="button"
        className="window-btn"
        aria-label={maximized ? 'Restore' : 'Maximize'}
        title={maximized ? 'Restore' : 'Maximize'}
        onClick={() => act('toggle_maximize')}
      >
        {maximized ? '❐' : '□'}
      </button>
      <button type="button" className="window-btn window-btn-close" aria-label="Close" title="Close" onClick={() => act('close')}>×</button>
    </div>
  );
}
