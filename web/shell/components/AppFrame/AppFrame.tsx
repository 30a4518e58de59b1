import { Outlet } from 'react-router';

import classes from './AppFrame.module.css';

/** The frame around every page: the brand band, then the routed page. */
export function AppFrame() {
  return (
    <>
      <header className={classes.band}>
        <img className={classes.mark} src="/favicon.svg" alt="" />
      </header>
      <Outlet />
    </>
  );
}
