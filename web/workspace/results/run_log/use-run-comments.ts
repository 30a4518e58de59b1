// A project's discussion as the run log holds it: the latest page of comments, reloaded when a
// comment is posted anywhere for the project, and the time the user last read them.
import { useCallback, useEffect, useState } from 'react';

import { getComments, markCommentsRead } from './comment-calls';
import { bus } from '../../../shell/kit/events/event-dispatcher';
import { useSession } from '../../../shell/kit/session/SessionProvider';
import { loadLatestComments, type CommentsPage, type RunComment } from './run-log-model';

/** `mayComment` is what the page knows until the discussion answers. */
export function useRunComments(jobId: string, mayComment: boolean) {
  const { getAccessToken } = useSession();
  const [comments, setComments] = useState<RunComment[]>([]);
  const [total, setTotal] = useState(0);
  const [canComment, setCanComment] = useState(mayComment);
  const [loading, setLoading] = useState(true);
  const [loaded, setLoaded] = useState(false);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [lastRead, setLastRead] = useState(0);

  const fetchPage = useCallback(
    async (limit: number, offset: number) => (await getComments(await getAccessToken(), jobId, { limit, offset })) as unknown as CommentsPage,
    [getAccessToken, jobId],
  );

  const load = useCallback(async () => {
    try {
      const page = await loadLatestComments(fetchPage);
      setComments(page.comments);
      setTotal(Math.max(page.total ?? 0, page.comments.length));
      setCanComment(page.can_comment);
      setLastRead(page.last_read_at ? Date.parse(page.last_read_at) : 0);
      setLoaded(true);
      setLoadError(null);
    } catch (error) {
      // Shown in place, over whatever was loaded before.
      setLoadError(error ?? new Error('no answer'));
    } finally {
      setLoading(false);
    }
  }, [fetchPage]);

  useEffect(() => {
    void load();
  }, [load]);

  useEffect(() => {
    const onPosted = (data: unknown) => {
      if ((data as { job_id?: string } | null)?.job_id === jobId) void load();
    };
    bus().on('comment_posted', onPosted);
    return () => bus().off('comment_posted', onPosted);
  }, [jobId, load]);

  const markRead = useCallback(async () => {
    setLastRead(Date.now());
    try {
      await markCommentsRead(await getAccessToken(), jobId);
      bus().emit('notifications_changed', undefined);
    } catch {
      // marking read is best effort
    }
  }, [getAccessToken, jobId]);

  return { comments, total, canComment, loading, loaded, loadError, lastRead, fetchPage, load, markRead };
}
