// "Also import PDFs already in the folder" keeps its value while the Library page is shown and
// starts unticked on the next visit. The page's own parts that live as long as it does hold the
// value; when the last of them goes, the page has gone.
import { useEffect, useSyncExternalStore } from 'react';

let includeExisting = false;
let holders = 0;
const listeners = new Set<() => void>();

function setIncludeExisting(value: boolean): void {
  includeExisting = value;
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Marks a part of the page as shown; the choice is forgotten once no such part is. */
export function useLibraryPageLifetime(): void {
  useEffect(() => {
    holders += 1;
    return () => {
      holders -= 1;
      if (holders === 0) includeExisting = false;
    };
  }, []);
}

export function useIncludeExisting(): [boolean, (value: boolean) => void] {
  useLibraryPageLifetime();
  const value = useSyncExternalStore(subscribe, () => includeExisting);
  return [value, setIncludeExisting];
}
