import { Container, Text, Title } from '@mantine/core';
import { Link } from 'react-router';

import { usePageMeta } from '../../../kit/events/usePageMeta';
import { LogoMark } from '../../../kit/theme/LogoGlyph';
import classes from './PendingPage.module.css';

export interface PendingPageProps {
  /** The page's name, as in its title "{page} | Folvendrix". */
  title: string;
  /** Public pages stand on their own with the brand band; signed-in ones sit in the layout. */
  standalone?: boolean;
}

/** A route's own frame while its page is still being built: the title and the page's place. */
export function PendingPage({ title, standalone = false }: PendingPageProps) {
  usePageMeta(`${title} | Folvendrix`);
  const body = (
    <Container component={standalone ? 'main' : 'section'} size="md" py="xl" data-page={title}>
      <Title order={1}>{title}</Title>
      <Text mt="sm" c="dimmed">
        This page is coming soon.
      </Text>
    </Container>
  );
  if (!standalone) return <div className="app-content workspace-panel">{body}</div>;
  return (
    <>
      <header className={classes.band}>
        <Link to="/" className={classes.home} aria-label="Folvendrix home">
          <LogoMark height={48} />
        </Link>
      </header>
      {body}
    </>
  );
}
