// "PRISMA": opens the flow-diagram dialog, whose module loads on first use.
import { Button, Modal, Skeleton } from '@mantine/core';
import { Suspense, useState } from 'react';

import { PrismaDialogSlot } from '../slots';

export interface PrismaButtonProps {
  jobId: string;
  containsPhi?: boolean;
}

export function PrismaButton({ jobId, containsPhi = false }: PrismaButtonProps) {
  const [opened, setOpened] = useState(false);
  const [used, setUsed] = useState(false);
  const placeholder = (
    <Modal opened={opened} onClose={() => setOpened(false)} title="PRISMA flow diagram" centered size={880}>
      <Skeleton height={420} />
    </Modal>
  );
  return (
    <>
      <Button
        variant="outline"
        onClick={() => {
          setUsed(true);
          setOpened(true);
        }}
      >
        PRISMA
      </Button>
      {used ? (
        <Suspense fallback={placeholder}>
          <PrismaDialogSlot opened={opened} onClose={() => setOpened(false)} jobId={jobId} containsPhi={containsPhi} />
        </Suspense>
      ) : null}
    </>
  );
}
