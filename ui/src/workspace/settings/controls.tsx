import type { ReactNode } from 'react';

/** A settings group under an upper-case heading, with an optional hint. */
export function SettingsSection({ title, hint, children }: { title: string; hint?: string; children: ReactNode }) {
  return (
    <section className="velliq-settings-section" aria-label={title}>
      <h3>{title}</h3>
      {hint && <p className="velliq-settings-hint">{hint}</p>}
      {children}
    </section>
  );
}

/** A group of rows separated by hairlines. */
export function RowGroup({ children }: { children: ReactNode }) {
  return <div className="velliq-row-group">{children}</div>;
}

/** One row: an optional icon, a label (and description) on the left, its control on the right. */
export function SettingsRow({
  label,
  description,
  icon,
  children,
  destructive,
}: {
  label: string;
  description?: string;
  icon?: ReactNode;
  children?: ReactNode;
  destructive?: boolean;
}) {
  return (
    <div className={destructive ? 'velliq-row velliq-row-destructive' : 'velliq-row'}>
      {icon && <span className="velliq-row-icon">{icon}</span>}
      <div className="velliq-row-text">
        <span className="velliq-row-label">{label}</span>
        {description && <span className="velliq-row-description">{description}</span>}
      </div>
      {children !== undefined && <div className="velliq-row-control">{children}</div>}
    </div>
  );
}

/** A row that is itself one button: the whole row is pressable. */
export function PressRow({
  label,
  value,
  icon,
  onPress,
  ariaLabel,
  destructive,
  disabled,
  action,
}: {
  label: string;
  value?: ReactNode;
  icon?: ReactNode;
  onPress(): void;
  ariaLabel?: string;
  destructive?: boolean;
  disabled?: boolean;
  /** A stable handle for tests and scripts (data-action). */
  action?: string;
}) {
  return (
    <button
      type="button"
      data-action={action}
      className={destructive ? 'velliq-row velliq-row-button velliq-row-destructive' : 'velliq-row velliq-row-button'}
      aria-label={ariaLabel}
      disabled={disabled}
      onClick={onPress}
    >
      {icon && <span className="velliq-row-icon">{icon}</span>}
      <span className="velliq-row-text">
        <span className="velliq-row-label">{label}</span>
      </span>
      {value !== undefined && <span className="velliq-row-value">{value}</span>}
    </button>
  );
}

/** A segmented choice of a few options. */
export function Segmented<T extends string>({
  options,
  value,
  onChange,
  labelOf,
}: {
  options: { value: T; label: string }[];
  value: T;
  onChange(value: T): void;
  labelOf(label: string): string;
}) {
  return (
    <div className="velliq-segmented" role="radiogroup">
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={option.value === value}
          aria-label={labelOf(option.label)}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

/** An on/off switch. */
export function Switch({
  checked,
  onChange,
  label,
  disabled,
}: {
  checked: boolean;
  onChange(next: boolean): void;
  label: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      className="velliq-switch"
      onClick={() => onChange(!checked)}
    >
      <span className="velliq-switch-knob" />
    </button>
  );
}
