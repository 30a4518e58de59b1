import { useEffect } from 'react';
import { useLocation } from 'react-router';

/** A new page starts at the top; a change of query alone keeps the place. */
export function ScrollToTop() {
  const { pathname } = useLocation();
  useEffect(() => {
    window.scrollTo(0, 0);
  }, [pathname]);
  return null;
}
