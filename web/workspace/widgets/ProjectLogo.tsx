import { Button, Popover, Text, UnstyledButton } from '@mantine/core';
import { useId, useState } from 'react';

import { LogoGlyph } from './glyphs';
import { colorOf, defaultLogo, iconLabel, logoColors, logoIcons, pickAnotherLogo, type Logo, type LogoColor, type LogoIcon } from './logo';
import './widgets.css';

export interface ProjectBadgeProps {
  name: string;
  id?: string | null;
  icon?: LogoIcon;
  color?: LogoColor;
  size?: number;
  label?: string;
}

/** A project's logo tile; named for assistive technology only when given a label. */
export function ProjectBadge({ name, id, icon, color, size = 42, label }: ProjectBadgeProps) {
  const fallback = defaultLogo(name, id);
  const shown = { icon: icon ?? fallback.icon, color: color ?? fallback.color };
  return (
    <span
      className="project-badge"
      style={{ width: size, height: size, background: `var(${colorOf(shown.color).variable})` }}
      data-icon={shown.icon}
      data-color={shown.color}
      {...(label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true })}
    >
      <LogoGlyph icon={shown.icon} size={Math.round(size * 0.52)} />
    </span>
  );
}

export interface ProjectLogoProps {
  title: string;
  logo: Logo;
  size?: number;
  onChange?: (logo: Logo) => void;
}

export function ProjectLogo({ title, logo, size = 42, onChange }: ProjectLogoProps) {
  const [open, setOpen] = useState(false);
  const headingId = useId();
  if (!onChange) return <ProjectBadge name={title} icon={logo.icon} color={logo.color} size={size} label={`${title} logo`} />;
  return (
    <Popover
      opened={open}
      onChange={setOpen}
      position="bottom-start"
      offset={10}
      trapFocus
      returnFocus
      shadow="lg"
      radius={16}
      middlewares={{ flip: { padding: 10 }, shift: { padding: 10 } }}
    >
      <Popover.Target>
        <UnstyledButton
          className="project-logo-button"
          aria-label={`Change the logo for ${title}`}
          aria-haspopup="dialog"
          aria-expanded={open}
          onClick={() => setOpen((value) => !value)}
        >
          <ProjectBadge name={title} icon={logo.icon} color={logo.color} size={size} />
        </UnstyledButton>
      </Popover.Target>
      <Popover.Dropdown className="logo-picker" role="dialog" aria-label={`Logo for ${title}`}>
        <Text fw={700} id={headingId}>
          Project logo
        </Text>
        <Text size="sm" c="dimmed">
          Picked for you when the project starts. Change it any time.
        </Text>
        <Text className="logo-picker__label">Icon</Text>
        <div className="logo-picker__icons">
          {logoIcons.map(({ key }) => (
            <UnstyledButton
              key={key}
              className="logo-picker__icon"
              aria-label={iconLabel(key)}
              aria-pressed={key === logo.icon}
              onClick={() => onChange({ icon: key, color: logo.color })}
            >
              <LogoGlyph icon={key} size={20} />
            </UnstyledButton>
          ))}
        </div>
        <Text className="logo-picker__label">Color</Text>
        <div className="logo-picker__colors">
          {logoColors.map(({ key, label, variable }) => (
            <UnstyledButton
              key={key}
              className="logo-picker__swatch"
              style={{ background: `var(${variable})` }}
              aria-label={label}
              aria-pressed={key === logo.color}
              onClick={() => onChange({ icon: logo.icon, color: key })}
            />
          ))}
        </div>
        <div className="logo-picker__footer">
          <Button variant="outline" size="xs" onClick={() => onChange(pickAnotherLogo(logo))}>
            Pick for me
          </Button>
          <Text size="xs" c="dimmed">
            Only the project's owner can change it.
          </Text>
          <Button size="xs" onClick={() => setOpen(false)}>
            Done
          </Button>
        </div>
      </Popover.Dropdown>
    </Popover>
  );
}
