import { CloseButton } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';
import { Link, useLocation } from 'react-router';

import { isDesktop } from '../../../kit/desktop/bridge';
import { settings } from '../../../kit/settings';
import { useLayoutProfile } from '../layout-profile';
import { isEntryActive, menuSections } from '../nav-entries';
import { LineIcon } from '../../../kit/components/LineIcon';
import classes from './MenuDrawer.module.css';

const ICON_PATHS: Record<string, string> = {
  library: 'M4 4h4v16H4zM10 4h4v16h-4zM16 5l4 1-3 14-4-1z',
  projects: 'M3 7h18v12H3zM8 7V5h8v2',
  discovery: 'M12 3l2.5 6.5L21 12l-6.5 2.5L12 21l-2.5-6.5L3 12l6.5-2.5z',
  task: 'M12 5v14M5 12h14',
  search: 'M11 4a7 7 0 1 0 0 14 7 7 0 0 0 0-14zM20 20l-4-4',
  bell: 'M6 16V11a6 6 0 1 1 12 0v5l2 2H4zM10 20h4',
  user: 'M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 20a8 8 0 0 1 16 0',
  card: 'M3 6h18v12H3zM3 10h18',
  org: 'M4 20V8l8-4 8 4v12M9 20v-6h6v6',
  shield: 'M12 3l8 3v6c0 5-3.5 8-8 9-4.5-1-8-4-8-9V6z',
  help: 'M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18zM9.5 9a2.5 2.5 0 1 1 3.5 2.3c-.7.3-1 1-1 1.7M12 17h.01',
  mail: 'M3 5h18v14H3zM3 7l9 6 9-6',
  doc: 'M6 3h8l4 4v14H6zM14 3v4h4',
};

function EntryIcon({ name }: { name: string }) {
  return <LineIcon d={ICON_PATHS[name] ?? ICON_PATHS.doc} />;
}

/** The pull-out menu at the right edge with the main navigation. */
export function MenuDrawer() {
  const [open, setOpen] = useState(false);
  const location = useLocation();
  const profile = useLayoutProfile();
  const drawer = useRef<HTMLElement>(null);
  const tab = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!drawer.current?.contains(target) && !tab.current?.contains(target)) setOpen(false);
    };
    document.addEventListener('pointerdown', onPointer);
    return () => document.removeEventListener('pointerdown', onPointer);
  }, [open]);

  const sections = menuSections({
    desktop: isDesktop(),
    profileLoaded: !profile.loading,
    isOrgAdmin: profile.isOrgAdmin,
    isGlobalAdmin: profile.isGlobalAdmin,
    publicWebOrigin: settings.publicWebOrigin,
  });

  return (
    <>
      <button ref={tab} type="button" className={classes.tab} aria-controls="app-menu-drawer" aria-expanded={open} onClick={() => setOpen((value) => !value)}>
        <LineIcon d="M4 7h16M4 12h16M4 17h16" />
        <span className={classes.tabText}>Menu</span>
      </button>
      <aside ref={drawer} id="app-menu-drawer" className={classes.drawer} data-open={open} aria-hidden={!open} aria-labelledby="app-menu-title">
        <div className={classes.header}>
          <h2 id="app-menu-title" className={classes.title}>
            {profile.organizationName || 'Menu'}
          </h2>
          <CloseButton aria-label="Close menu" onClick={() => setOpen(false)} />
        </div>
        <nav aria-label="Main" className={classes.nav}>
          {sections.map((section) => (
            <div key={section.heading}>
              <h3 className={classes.heading}>{section.heading}</h3>
              {section.entries.map((entry) => {
                const active = isEntryActive(entry, location.pathname, location.search);
                const content = (
                  <>
                    <EntryIcon name={entry.icon} />
                    {entry.label}
                  </>
                );
                return entry.external ? (
                  <a key={entry.label} className={classes.entry} href={entry.target} target="_blank" rel="noopener noreferrer" onClick={() => setOpen(false)}>
                    {content}
                  </a>
                ) : (
                  <Link key={entry.label} className={classes.entry} to={entry.target} aria-current={active ? 'page' : undefined} onClick={() => setOpen(false)}>
                    {content}
                  </Link>
                );
              })}
            </div>
          ))}
        </nav>
      </aside>
    </>
  );
}
