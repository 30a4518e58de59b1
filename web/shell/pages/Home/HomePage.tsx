import { Container, Text, Title } from '@mantine/core';
import { useEffect } from 'react';

export function HomePage() {
  useEffect(() => {
    // Desktop window tests wait for this attribute to know the bundle ran and React rendered.
    document.documentElement.dataset.appReady = 'true';
  }, []);

  return (
    <Container component="main" size="md" py="xl" data-testid="app-ready">
      <Title order={1}>Folvendrix</Title>
      <Text mt="sm">Your research library on the desktop.</Text>
    </Container>
  );
}
