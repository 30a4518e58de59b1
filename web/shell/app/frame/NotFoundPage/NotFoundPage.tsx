import { Button, Text, Title } from '@mantine/core';
import { useNavigate } from 'react-router';

import { usePageMeta } from '../../../kit/events/usePageMeta';
import glyph from '../../../kit/theme/glyph.svg';
import classes from './NotFoundPage.module.css';

export function NotFoundPage() {
  const navigate = useNavigate();
  usePageMeta('Page not found | Folvendrix');
  return (
    <main className={classes.area}>
      <div className={classes.panel} data-not-found="">
        <img className={classes.glyph} src={glyph} alt="Folvendrix" />
        <Title order={1} mt="md">
          404
        </Title>
        <Text c="dimmed" mt="xs">
          We couldn't find that page.
        </Text>
        <Button mt="lg" onClick={() => navigate('/workspace')}>
          Back to workspace
        </Button>
      </div>
    </main>
  );
}
