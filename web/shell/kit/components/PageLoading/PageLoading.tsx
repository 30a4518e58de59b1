import { SealMark } from '../../theme/SealMark';
import classes from './PageLoading.module.css';

export interface PageLoadingProps {
  label?: string;
}

/** The full-window loading screen: the turning seal and what is being opened. */
export function PageLoading({ label = 'Loading' }: PageLoadingProps) {
  return (
    <div className={classes.layer} role="status" aria-live="polite" aria-label={label} data-page-loading={label}>
      <div className={classes.column}>
        <SealMark size={104} spin />
        <span className={classes.label}>{label}</span>
      </div>
    </div>
  );
}
