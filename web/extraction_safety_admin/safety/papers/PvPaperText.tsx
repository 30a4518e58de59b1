// The text the service read for one paper, grouped by section, with the PDF a button away.
import { Button, Drawer, Loader, Text } from '@mantine/core';
import { useEffect, useRef, useState } from 'react';

import { LoadFailed, reasonWithServiceText } from '../../../shell/kit/components/LoadFailed';
import { notifyError } from '../../../shell/kit/notices/notify';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { paperTitle, readText, type PaperRecord } from '../monitor-wording';
import { downloadArticlePdf, getArticlePassages } from '../pv-calls';
import { openPdf } from './open-pdf';
import { PvPaperLinks } from './PvPaperLinks';
import './papers.css';

export interface Passage {
  id: string;
  section?: string | null;
  page?: number | null;
  text: string;
}

export interface PassageSection {
  name: string;
  passages: Passage[];
}

/** A new section starts whenever a passage's section differs from the one before. */
export function groupPassages(passages: readonly Passage[]): PassageSection[] {
  const sections: PassageSection[] = [];
  let previous: string | null | undefined;
  passages.forEach((passage, index) => {
    const name = passage.section ?? '';
    if (index === 0 || name !== (previous ?? '')) sections.push({ name, passages: [] });
    sections[sections.length - 1]!.passages.push(passage);
    previous = name;
  });
  return sections;
}

type Load = { state: 'idle' } | { state: 'loading' } | { state: 'error'; error: unknown } | { state: 'ready'; passages: Passage[] };

export interface PvPaperTextProps {
  paper: PaperRecord;
  opened: boolean;
  onClose: () => void;
}

export function PvPaperText({ paper, opened, onClose }: PvPaperTextProps) {
  const { getAccessToken } = useSession();
  const tokenRef = useRef(getAccessToken);
  tokenRef.current = getAccessToken;
  const [load, setLoad] = useState<Load>({ state: 'idle' });
  const [opening, setOpening] = useState(false);
  const articleId = paper.article_id ?? '';
  // Moved on by "Try again": the same passages once more.
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (!opened || !articleId) return;
    let live = true;
    setLoad({ state: 'loading' });
    void (async () => {
      try {
        const passages = await getArticlePassages(await tokenRef.current(), articleId);
        if (live) setLoad({ state: 'ready', passages: Array.isArray(passages) ? passages : [] });
      } catch (error) {
        if (live) setLoad({ state: 'error', error: error ?? new Error('no answer') });
      }
    })();
    return () => {
      live = false;
    };
  }, [opened, articleId, attempt]);

  const openThePdf = async () => {
    setOpening(true);
    try {
      await openPdf(async () => (await downloadArticlePdf(await tokenRef.current(), articleId)).blob, 'paper.pdf');
    } catch (error) {
      notifyError('PDF', error, 'We could not open the PDF.');
    } finally {
      setOpening(false);
    }
  };

  const read = readText(paper);
  return (
    <Drawer opened={opened} onClose={onClose} position="right" size="lg" title={<span className="pv-paper-text__title">{paperTitle(paper)}</span>}>
      <div className="pv-paper-text">
        {read && (
          <Text c="dimmed" size="sm">
            {read}
          </Text>
        )}
        <PvPaperLinks paper={paper} />
        {paper.read?.kind === 'pdf' && articleId && (
          <div>
            <Button variant="outline" size="xs" loading={opening} onClick={() => void openThePdf()}>
              Open the PDF
            </Button>
          </div>
        )}
        {load.state === 'loading' && <Loader size="sm" aria-label="Loading the text" />}
        {load.state === 'error' && (
          <LoadFailed title="We could not load the text." error={load.error} reason={reasonWithServiceText(load.error)} onRetry={() => setAttempt((n) => n + 1)} />
        )}
        {load.state === 'ready' && load.passages.length === 0 && (
          <Text c="dimmed" size="sm">
            No text to show.
          </Text>
        )}
        {load.state === 'ready' &&
          groupPassages(load.passages).map((section, index) => (
            <section key={index} className="pv-paper-text__section">
              {section.name && <h4 className="pv-paper-text__section-name">{section.name}</h4>}
              {section.passages.map((passage) => (
                <div key={passage.id} className="pv-paper-text__passage">
                  <p className="pv-paper-text__body">{passage.text}</p>
                  <span className="pv-paper-text__id">{passage.id}</span>
                </div>
              ))}
            </section>
          ))}
      </div>
    </Drawer>
  );
}
