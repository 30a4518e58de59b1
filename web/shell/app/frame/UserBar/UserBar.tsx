import { Link } from 'react-router';

import { NotificationBell, OrgBadge } from '../../../account';
import { isDesktop } from '../../../kit/desktop/bridge';
import { LogoMark } from '../../../kit/theme/LogoGlyph';
import { AccountMenu } from '../AccountMenu';
import { CreditsMeter } from '../CreditsMeter';
import classes from './UserBar.module.css';

/** The signed-in top bar: home mark on the left, library link, the credits meter and the account menu on the right. */
export function UserBar() {
  return (
    <header className={classes.bar} data-user-bar="">
      <div className={classes.left}>
        <Link to="/workspace" className={classes.home} aria-label="Folvendrix home">
          <LogoMark height={34} />
        </Link>
        <OrgBadge />
      </div>
      <div className={classes.right}>
        {isDesktop() ? (
          <Link to="/library" className={classes.link}>
            My library
          </Link>
        ) : null}
        <CreditsMeter />
        <NotificationBell />
        <AccountMenu />
      </div>
    </header>
  );
}
