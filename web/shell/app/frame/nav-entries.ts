// The main navigation of the menu drawer and which entry is the current page.

export interface NavEntry {
  label: string;
  /** An in-app path, or a full address for an outside page. */
  target: string;
  /** The workspace tab an entry opens; "" for the projects dashboard, undefined when none. */
  tab?: string;
  external?: boolean;
  icon: string;
}

export interface NavSection {
  heading: string;
  entries: NavEntry[];
}

export interface NavContext {
  desktop: boolean;
  profileLoaded: boolean;
  isOrgAdmin: boolean;
  isGlobalAdmin: boolean;
  publicWebOrigin: string;
}

export function menuSections(ctx: NavContext): NavSection[] {
  const sections: NavSection[] = [
    {
      heading: 'Workspace',
      entries: [
        ...(ctx.desktop ? [{ label: 'My library', target: '/library', icon: 'library' }] : []),
        { label: 'Projects', target: '/workspace', tab: '', icon: 'projects' },
        { label: 'Discovery', target: '/workspace?tab=discovery', tab: 'discovery', icon: 'discovery' },
        { label: 'New task', target: '/workspace?tab=screening', tab: 'screening', icon: 'task' },
        { label: 'Search Assist', target: '/workspace?tab=search-assist', tab: 'search-assist', icon: 'search' },
      ],
    },
    {
      heading: 'Account',
      entries: [
        { label: 'Notifications', target: '/notifications', icon: 'bell' },
        { label: 'Account settings', target: '/account', icon: 'user' },
        ...(ctx.profileLoaded && !ctx.isOrgAdmin ? [{ label: 'Billing', target: '/billing', icon: 'card' }] : []),
      ],
    },
    {
      heading: 'Organization',
      entries: [
        ...(ctx.isOrgAdmin ? [{ label: 'Manage organization', target: '/admin', icon: 'org' }] : []),
        ...(ctx.isGlobalAdmin ? [{ label: 'Platform admin', target: '/admin/platform', icon: 'shield' }] : []),
      ],
    },
    {
      heading: 'Support',
      entries: [
        { label: 'Help center', target: `${ctx.publicWebOrigin}/help`, external: true, icon: 'help' },
        { label: 'Contact', target: '/contact', icon: 'mail' },
        { label: 'Terms of service', target: '/terms', icon: 'doc' },
        ...(ctx.desktop ? [{ label: 'Desktop license agreement', target: '/eula', icon: 'doc' }] : []),
      ],
    },
  ];
  return sections.filter((section) => section.entries.length > 0);
}

const TAB_ENTRIES = new Set(['discovery', 'screening', 'search-assist']);

export function isEntryActive(entry: NavEntry, pathname: string, search: string): boolean {
  if (entry.external) return false;
  if (entry.tab === undefined) return pathname === entry.target.split('?')[0];
  if (pathname !== '/workspace') return false;
  const tab = new URLSearchParams(search).get('tab') ?? '';
  return TAB_ENTRIES.has(tab) ? entry.tab === tab : entry.tab === '';
}
