import { isRouteErrorResponse, useRouteError } from 'react-router';
import { Button } from '../components/Button';

const FALLBACK = 'Something went wrong';

export function errorDetail(error: unknown): string {
  if (isRouteErrorResponse(error)) {
    if (error.statusText) return error.statusText;
    if (error.data !== undefined && error.data !== null && String(error.data) !== '') {
      return typeof error.data === 'string' ? error.data : JSON.stringify(error.data);
    }
    return FALLBACK;
  }
  if (error instanceof Error) return error.message || FALLBACK;
  return FALLBACK;
}

export function ErrorPage() {
  const error = useRouteError();
  return (
    <div className="error-page" role="alert">
      <h1>Something went wrong</h1>
      <p className="error-detail">{errorDetail(error)}</p>
      <div className="error-actions">
        <Button onClick={() => window.location.reload()}>Reload app</Button>
        <Button variant="secondary" onClick={() => window.location.assign('/app/dashboard')}>Go to dashboard</Button>
      </div>
    </div>
  );
}
