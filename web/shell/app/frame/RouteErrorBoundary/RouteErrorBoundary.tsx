import { Button, Card, Group, Stack, Text, Title } from '@mantine/core';
import { Component, type ErrorInfo, type ReactNode } from 'react';

import { frameBridge, invoke } from '../../../kit/desktop/bridge';
import { canReloadForChunk, isChunkLoadError, reloadForChunkOnce } from './chunk-reload';
import { LineIcon } from '../../../kit/components/LineIcon';
import { removeFirstScreenOutline } from '../../../kit/theme/first-screen-outline';

interface Props {
  children: ReactNode;
}

interface State {
  error: unknown;
  hasError: boolean;
  checking: boolean;
  updateMessage: string;
}

/** Catches a failing page: a module that did not load reloads the page once, anything else shows a card. */
export class RouteErrorBoundary extends Component<Props, State> {
  override state: State = { error: null, hasError: false, checking: false, updateMessage: '' };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, hasError: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('[RouteErrorBoundary]', error, info.componentStack);
    removeFirstScreenOutline();
    if (isChunkLoadError(error)) reloadForChunkOnce();
  }

  private checkForUpdates = () => {
    this.setState({ checking: true, updateMessage: '' });
    invoke('desktop_recover_update').then(
      () => this.setState({ checking: false, updateMessage: "You already have the current release. We're working on a fix." }),
      (reason: unknown) =>
        this.setState({
          checking: false,
          updateMessage: typeof reason === 'string' ? reason : 'Could not check for updates. Please try again.',
        }),
    );
  };

  override render() {
    const { hasError, error, checking, updateMessage } = this.state;
    if (!hasError) return this.props.children;
    // The reload is under way: show nothing rather than a card that flashes.
    if (isChunkLoadError(error) && canReloadForChunk()) return null;
    return (
      <Card maw="34rem" mx="auto" my="6rem" padding="xl" data-route-error="">
        <Stack align="center" gap="sm" ta="center">
          <LineIcon size={40} strokeWidth={1.8} color="var(--mark-warn)" d={['M12 3 2 20h20L12 3Z', 'M12 10v4M12 17h.01']} />
          <Title order={2}>Something went wrong on our side</Title>
          <Text c="dimmed">This page couldn't load. We're working on it — reloading usually fixes it.</Text>
          <Group justify="center">
            <Button onClick={() => window.location.reload()}>Reload the page</Button>
            {frameBridge() ? (
              <Button variant="default" loading={checking} onClick={this.checkForUpdates}>
                Check for updates
              </Button>
            ) : null}
          </Group>
          <Text size="sm" aria-live="polite" mih="1.5em">
            {updateMessage}
          </Text>
        </Stack>
      </Card>
    );
  }
}
