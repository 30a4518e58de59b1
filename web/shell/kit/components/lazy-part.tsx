// Parts of a page its first screen does not show (a pane opened later, dialogs) come in chunks of
// their own, loaded the first time they are needed or when the page asks for them ahead.
import { lazy, Suspense, useEffect, useState, type ComponentType, type ReactNode } from 'react';

export type LazyPart<P> = ComponentType<P> & {
  /** Starts loading the part's chunk; the same promise every time. */
  preload: () => Promise<ComponentType<P>>;
};

/** A component whose code loads on first render; `fallback` shows meanwhile. */
export function lazyPart<P extends object>(load: () => Promise<ComponentType<P>>, fallback: ReactNode = null): LazyPart<P> {
  let loading: Promise<ComponentType<P>> | null = null;
  let loaded: ComponentType<P> | null = null;
  const preload = () => {
    loading ??= load().then((component) => (loaded = component));
    return loading;
  };
  const Lazy = lazy(() => preload().then((component) => ({ default: component })));
  function Part(props: P) {
    // Code already there renders at once, with no fallback in between; either way the choice is
    // kept for the instance's life, so it never mounts again.
    const [Ready] = useState(() => loaded);
    if (Ready) return <Ready {...props} />;
    return (
      <Suspense fallback={fallback}>
        <Lazy {...props} />
      </Suspense>
    );
  }
  return Object.assign(Part, { preload });
}

/**
 * A dialog the page keeps mounted and opens with `opened`: nothing loads until it first opens;
 * then it is mounted closed and opened on the next render, so it opens with its transition, and
 * it stays mounted after, as it would have been from the start.
 */
export function lazyDialog<P extends { opened: boolean }>(load: () => Promise<ComponentType<P>>): LazyPart<P> {
  const Dialog = lazyPart<P>(() =>
    load().then((Component) => {
      function OpenOnceMounted(props: P) {
        const [mounted, setMounted] = useState(false);
        useEffect(() => setMounted(true), []);
        return <Component {...props} opened={mounted && props.opened} />;
      }
      return OpenOnceMounted;
    }),
  );
  function Part(props: P) {
    const [wanted, setWanted] = useState(props.opened);
    if (props.opened && !wanted) setWanted(true);
    return wanted ? <Dialog {...props} /> : null;
  }
  return Object.assign(Part, { preload: Dialog.preload });
}
