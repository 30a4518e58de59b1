import { Button, Tooltip } from '@mantine/core';
import { useState } from 'react';
import { useNavigate } from 'react-router';

import { BuyCreditsModal } from '../../../account';
import { useCreditsContext } from '../../../kit/session/credits-context';
import classes from './CreditsMeter.module.css';
import { meterReading } from './credits-meter';

/** The top bar's credit meter with the buy and upgrade buttons. */
export function CreditsMeter() {
  const { credits } = useCreditsContext();
  const navigate = useNavigate();
  const [buying, setBuying] = useState(false);
  const reading = meterReading(credits);
  const max = reading.unlimited ? 1 : reading.limit;
  const value = reading.unlimited ? 0 : reading.used;
  const seller = credits !== null && !credits.org_role;
  const upgrade = seller && (credits.role === 'free' || credits.role === 'student');

  return (
    <div className={classes.meter} data-credits-meter="">
      <Tooltip label={reading.label} withArrow>
        <div
          role="meter"
          tabIndex={0}
          aria-label="Credits used"
          aria-valuemin={0}
          aria-valuemax={max}
          aria-valuenow={value}
          aria-valuetext={reading.label}
          className={credits ? classes.track : `${classes.track} ${classes.pending}`}
        >
          <div className={classes.fill} style={{ width: `${reading.percent}%` }} />
        </div>
      </Tooltip>
      {reading.caption ? (
        <span className={classes.caption} aria-hidden="true" data-credits-caption="">
          {reading.caption}
        </span>
      ) : null}
      {seller ? (
        <Button size="compact-sm" color="var(--color-buy)" className={classes.action} onClick={() => setBuying(true)}>
          Buy credits
        </Button>
      ) : null}
      {upgrade ? (
        <Button size="compact-sm" color="var(--color-upgrade)" className={classes.action} onClick={() => navigate('/payments')}>
          Upgrade
        </Button>
      ) : null}
      {buying ? <BuyCreditsModal opened onClose={() => setBuying(false)} /> : null}
    </div>
  );
}
