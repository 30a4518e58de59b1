import { Text } from '@mantine/core';

export const NOT_FOUND_TEXT = "This project wasn't found. It may have been deleted, or its link is wrong.";

/** An unknown project: nothing to try again. */
export function ResultsNotFound() {
  return <Text data-results-missing="">{NOT_FOUND_TEXT}</Text>;
}
