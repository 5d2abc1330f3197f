import { Placeholder } from './Placeholder';

// Loaded on first use, as the reports screen will be.
export default function ReportsPlaceholder() {
  return <Placeholder title="Reports" />;
}
