import { useState } from 'react';
import { RouterProvider } from 'react-router';
import { BackupNotice } from './frame/BackupNotice';
import { createAppRouter } from './frame/routes';
import { TitleBar } from './frame/TitleBar';
import { AppProvider } from './state/AppProvider';

export function App() {
  const [router] = useState(createAppRouter);
  return (
    <AppProvider>
      <BackupNotice />
      <div className="window">
        <TitleBar />
        <div className="window-body">
          <RouterProvider router={router} />
        </div>
      </div>
    </AppProvider>
  );
}
