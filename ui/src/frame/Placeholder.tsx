import { PageHeader } from '../components/PageHeader';

/** A screen that a later version brings. */
export function Placeholder({ title }: { title: string }) {
  return (
    <section className="page">
      <PageHeader title={title} />
      <div className="placeholder" role="note">This screen is not available yet.</div>
    </section>
  );
}
