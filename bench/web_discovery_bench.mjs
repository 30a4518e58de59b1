// Paging through 1,000 loaded Discovery records of each kind (printed, never asserted): the
// result list with its cards, rendered in a DOM from web/'s jsdom and paged from the first page
// of ten to the last with its "Next" button, then back with "Previous". Runs the page's own
// components, bundled with web/'s bundler.
//
//     node bench/web_discovery_bench.mjs [records] [rounds]     # defaults 1000 and 3
import { performance } from 'node:perf_hooks';

import { importEntry, installDom, WEB } from './lib/jsdom-react.mjs';

const RECORDS = Number(process.argv[2] ?? 1000);
const ROUNDS = Number(process.argv[3] ?? 3);

installDom();

const web = WEB;

function loadEntry() {
  return importEntry('discovery', `import { MantineProvider } from '@mantine/core';
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { ResultSection } from '${web}/workspace/discovery/ResultSection';
import { PaperCard, PatentCard, TrademarkCard, TrialCard } from '${web}/workspace/discovery/RecordCards';
import { recordKey } from '${web}/workspace/discovery/discovery-model';
const CARDS = { papers: PaperCard, patents: PatentCard, trademarks: TrademarkCard, trials: TrialCard };
export async function mount(kind, records) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  const root = createRoot(host);
  const Card = CARDS[kind];
  await act(async () => root.render(
    <MantineProvider env="test">
      <ResultSection title={kind} records={records} emptyText="none" keyOf={recordKey} render={(r) => <Card record={r} onOpen={() => {}} />} selection={new Set()} onSelectionChange={() => {}} />
    </MantineProvider>,
  ));
  const button = (name) => [...host.querySelectorAll('button')].find((b) => b.textContent === name);
  return {
    async page(name) { await act(async () => button(name).click()); },
    unmount() { root.unmount(); host.remove(); },
  };
}
export { act };
`);
}

function records(kind, n) {
  return Array.from({ length: n }, (_, i) => {
    const base = { title: `Record ${i} of ${kind}`, url: `https://example.org/${kind}/${i}`, providers: ['pubmed', 'openalex'], abstract: 'An abstract long enough to be clamped to two lines in the card. '.repeat(3) };
    if (kind === 'papers') return { ...base, doi: `10.1/${i}`, authors: ['A', 'B', 'C', 'D', 'E'], venue: 'Heart', year: 2020, cited_by_count: i };
    if (kind === 'patents') return { ...base, publication_number: `US ${i} B2`, assignees: ['Acme'], inventors: ['X', 'Y'], date: '2020-01-01', country: 'US' };
    if (kind === 'trademarks') return { ...base, serial_number: String(90_000_000 + i), owner: 'Acme LLC', alive: i % 2 === 0, international_classes: ['009', '042'] };
    return { ...base, nct_id: `NCT${String(i).padStart(8, '0')}`, status: 'RECRUITING', phase: 'PHASE3', has_results: i % 2 === 0, conditions: ['a', 'b', 'c', 'd'], interventions: ['x'], sponsor: 'Uni', enrollment: 100 };
  });
}

const { mount } = await loadEntry();
const pages = Math.ceil(RECORDS / 10);
for (const kind of ['papers', 'patents', 'trademarks', 'trials']) {
  const list = records(kind, RECORDS);
  const forward = [];
  const back = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const view = await mount(kind, list);
    let start = performance.now();
    for (let p = 1; p < pages; p += 1) await view.page('Next');
    forward.push((performance.now() - start) / (pages - 1));
    start = performance.now();
    for (let p = 1; p < pages; p += 1) await view.page('Previous');
    back.push((performance.now() - start) / (pages - 1));
    view.unmount();
  }
  const best = (xs) => Math.min(...xs).toFixed(2);
  console.log(`${kind}: ${RECORDS} loaded, ${pages} pages: Next ${best(forward)} ms a page, Previous ${best(back)} ms a page (best of ${ROUNDS})`);
}
process.exit(0);
