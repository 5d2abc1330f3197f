import { useId, type ReactNode } from 'react';

export interface ChoiceCardProps {
  title: string;
  description?: ReactNode;
  action: ReactNode;
  onClick: () => void;
  disabled?: boolean;
  selected?: boolean;
}

/** A large card button; its accessible name is its title, the rest describes it. */
export function ChoiceCard({ title, description, action, onClick, disabled, selected }: ChoiceCardProps) {
  const descId = useId();
  return (
    <button
      type="button"
      className={selected ? 'choice-card is-selected' : 'choice-card'}
      aria-label={title}
      aria-describedby={descId}
      onClick={onClick}
      disabled={disabled}
    >
      <span className="choice-title">{title}</span>
      <span id={descId} className="choice-body">
        {description ? <span className="choice-description">{description}</span> : null}
        <span className="choice-action">{action}</span>
      </span>
    </button>
  );
}
