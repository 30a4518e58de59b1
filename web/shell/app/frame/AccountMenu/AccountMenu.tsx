import { Avatar, Badge, Menu, UnstyledButton, useMantineColorScheme } from '@mantine/core';
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router';

import { avatarColor, ThemeToggle } from '../../../account';
import { userInitials } from '../../../kit/format/names';
import { isDesktop } from '../../../kit/desktop/bridge';
import { useSession } from '../../../kit/session/SessionProvider';
import { applySavedAppearance } from '../../../kit/theme/paper-mode';
import { useLayoutProfile } from '../layout-profile';

/** The avatar at the right of the top bar and the menu it opens. */
export function AccountMenu() {
  const { user, signOut } = useSession();
  const profile = useLayoutProfile();
  const navigate = useNavigate();
  const { setColorScheme } = useMantineColorScheme();
  const desktop = isDesktop();
  const email = user?.email ?? '';
  const fullName = [profile.firstName, profile.lastName].filter((part) => part?.trim()).join(' ');
  const displayName = fullName || (user?.name && user.name !== email ? user.name : '');

  useEffect(() => {
    applySavedAppearance(profile.themePreference, setColorScheme);
  }, [profile.themePreference, setColorScheme]);

  const [opened, setOpened] = useState(false);
  useEffect(() => {
    if (!opened) return;
    const close = () => setOpened(false);
    window.addEventListener('scroll', close, { passive: true });
    return () => window.removeEventListener('scroll', close);
  }, [opened]);

  const go = (to: string) => () => navigate(to);

  return (
    <Menu position="bottom-end" withArrow opened={opened} onChange={setOpened}>
      <Menu.Target>
        <UnstyledButton aria-label="Account menu" data-account-menu="">
          <Avatar size={40} radius="xl" src={user?.picture ?? null} color="white" style={{ background: email ? avatarColor(email) : undefined }}>
            {profile.loading && !user?.picture
              ? null
              : profile.loaded
                ? userInitials(profile.firstName, profile.lastName, email)
                : userInitials(user?.given_name ?? null, user?.family_name ?? null, email)}
          </Avatar>
        </UnstyledButton>
      </Menu.Target>
      <Menu.Dropdown miw={260}>
        {displayName ? <Menu.Label>{displayName}</Menu.Label> : null}
        <Menu.Label>{email}</Menu.Label>
        {profile.planLabel ? (
          <Menu.Label>
            <Badge size="sm" variant="light" color="sky">
              {profile.planLabel}
            </Badge>
          </Menu.Label>
        ) : null}
        {profile.organizationName ? <Menu.Label>Org: {profile.organizationName}</Menu.Label> : null}
        <Menu.Divider />
        {desktop ? <Menu.Item onClick={go('/library')}>My library</Menu.Item> : null}
        <Menu.Item onClick={go('/notifications')}>Notifications</Menu.Item>
        <Menu.Item onClick={go('/account')}>Account settings</Menu.Item>
        <Menu.Item onClick={go('/workspace')}>Go to workspace</Menu.Item>
        {profile.isOrgAdmin ? <Menu.Item onClick={go('/admin')}>Manage organization</Menu.Item> : null}
        {profile.isGlobalAdmin ? <Menu.Item onClick={go('/admin/platform')}>Platform admin</Menu.Item> : null}
        {!profile.loading && !profile.isOrgAdmin ? <Menu.Item onClick={go('/billing')}>Billing</Menu.Item> : null}
        <Menu.Item onClick={go('/contact')}>Support</Menu.Item>
        <Menu.Item onClick={go('/terms')}>Terms of service</Menu.Item>
        {desktop ? <Menu.Item onClick={go('/eula')}>Desktop license agreement</Menu.Item> : null}
        <Menu.Divider />
        <div style={{ padding: '4px 8px' }}>
          <ThemeToggle fullWidth />
        </div>
        <Menu.Item color="red" onClick={() => void signOut()} data-sign-out="">
          Sign Out
        </Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}
