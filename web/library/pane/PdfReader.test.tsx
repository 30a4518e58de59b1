import { act, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeDesktop, uninstallFakeDesktop, type FakeDesktop } from '../../tests/fake-desktop';
import { PdfReader } from './PdfReader';
import { fakePage, renderOnPage } from './test-kit';

interface Drawing {
  page: number;
  scale: number;
  cancelled: boolean;
  finish: () => void;
  fail: (error: unknown) => void;
}

// A stand-in for pdf.js: pages 600 x 800 at scale 1 whose drawings the test finishes by hand.
const pdf = vi.hoisted(() => {
  const state = {
    drawings: [] as Drawing[],
    opened: [] as Uint8Array[],
    destroyed: 0,
    textLayers: 0,
    openError: null as unknown,
  };
  const document = {
    numPages: 3,
    getMetadata: async () => ({ info: {}, metadata: null }),
    getPage: async (page: number) => ({
      getViewport: ({ scale }: { scale: number }) => ({ width: 600 * scale, height: 800 * scale, scale }),
      render: ({ viewport }: { viewport: { scale: number } }) => {
        let finish!: () => void;
        let fail!: (error: unknown) => void;
        const promise = new Promise<void>((resolve, reject) => {
          finish = resolve;
          fail = reject;
        });
        const drawing: Drawing = { page, scale: viewport.scale, cancelled: false, finish, fail };
        state.drawings.push(drawing);
        return {
          promise,
          cancel: () => {
            drawing.cancelled = true;
            fail(new Error('Rendering cancelled, page 1'));
          },
        };
      },
    }),
  };
  return {
    state,
    module: {
      openPdf: async (bytes: Uint8Array) => {
        state.opened.push(bytes);
        return {
          promise: state.openError ? Promise.reject(state.openError) : Promise.resolve(document),
          destroy: async () => {
            state.destroyed += 1;
          },
        };
      },
      renderTextLayer: async () => {
        state.textLayers += 1;
        return null;
      },
    },
  };
});
vi.mock('../../shell/kit/pdf', () => pdf.module);

/** Resize observers the test reports widths through. */
const observers: Array<(width: number) => void> = [];
class ReportingResizeObserver {
  constructor(private readonly callback: ResizeObserverCallback) {
    observers.push((width) => this.callback([{ contentRect: { width } } as ResizeObserverEntry], this as unknown as ResizeObserver));
  }
  observe() {}
  unobserve() {}
  disconnect() {}
}
const report = (width: number) => act(() => observers.forEach((send) => send(width)));

let desktop: FakeDesktop;
beforeEach(() => {
  Object.assign(pdf.state, { drawings: [], opened: [], destroyed: 0, textLayers: 0, openError: null });
  observers.length = 0;
  vi.stubGlobal('ResizeObserver', ReportingResizeObserver);
  desktop = installFakeDesktop({ vault_read_pdf: () => new Uint8Array([37, 80, 68, 70, 45]).buffer });
});
afterEach(() => {
  vi.useRealTimers();
  uninstallFakeDesktop();
});

const drawings = () => pdf.state.drawings;
const lastDrawing = () => drawings()[drawings().length - 1]!;
const finishLast = () => act(async () => lastDrawing().finish());
const next = () => screen.getByRole('button', { name: 'Next' });
const previous = () => screen.getByRole('button', { name: 'Previous' });

function renderReader(itemId = 'r1') {
  return renderOnPage(<PdfReader itemId={itemId} onFill={vi.fn()} />, fakePage());
}

describe('PdfReader', () => {
  it('opens the stored bytes and draws page 1 at the width it has before measuring', async () => {
    renderReader();
    expect(screen.getByText('Opening PDF')).toBeInTheDocument();
    expect(next()).toBeDisabled();

    await waitFor(() => expect(drawings()).toHaveLength(1));
    expect(desktop.calls.find((c) => c.command === 'vault_read_pdf')?.args).toEqual({ id: 'r1' });
    expect([...pdf.state.opened[0]!]).toEqual([37, 80, 68, 70, 45]);
    // 660 wide until measured: (660 - 52) / 600.
    expect(lastDrawing().scale).toBeCloseTo(608 / 600);
    expect(screen.getByText('1 / 3')).toBeInTheDocument();
    expect(next()).toBeDisabled(); // still drawing

    await finishLast();
    expect(pdf.state.textLayers).toBe(1);
    expect(screen.getByLabelText('PDF page 1')).toBeInTheDocument();
    expect(screen.queryByLabelText('Rendering page')).not.toBeInTheDocument();
    expect(previous()).toBeDisabled();
    expect(next()).toBeEnabled();
  });

  it('pages forward and back within the document', async () => {
    const { user } = renderReader();
    await waitFor(() => expect(drawings()).toHaveLength(1));
    await finishLast();
    await user.click(next());
    await waitFor(() => expect(lastDrawing().page).toBe(2));
    await finishLast();
    await user.click(next());
    await waitFor(() => expect(lastDrawing().page).toBe(3));
    await finishLast();
    expect(screen.getByText('3 / 3')).toBeInTheDocument();
    expect(screen.getByLabelText('PDF page 3')).toBeInTheDocument();
    expect(next()).toBeDisabled();
    await user.click(previous());
    await waitFor(() => expect(lastDrawing().page).toBe(2));
  });

  it('says why a PDF could not be opened, with the command message unchanged', async () => {
    desktop.handlers.vault_read_pdf = () => {
      throw 'PDF exceeds the library read limit';
    };
    renderReader();
    expect(await screen.findByText('Could not open this PDF: PDF exceeds the library read limit')).toBeInTheDocument();
    expect(screen.getByText('Opening PDF')).toBeInTheDocument();
    expect(previous()).toBeDisabled();
    expect(next()).toBeDisabled();
    expect(screen.queryByLabelText('Rendering page')).not.toBeInTheDocument();
  });

  it("says why the library could not read the bytes, with the library's message", async () => {
    pdf.state.openError = Object.assign(new Error('Invalid PDF structure.'), { name: 'InvalidPDFException' });
    renderReader();
    expect(await screen.findByText('Could not open this PDF: Invalid PDF structure.')).toBeInTheDocument();
    expect(drawings()).toHaveLength(0);
  });

  it('keeps "Could not render this page" shown after a later page draws', async () => {
    const { user } = renderReader();
    await waitFor(() => expect(drawings()).toHaveLength(1));
    await act(async () => lastDrawing().fail(new Error('Bad XObject')));
    expect(screen.getByText('Could not render this page: Bad XObject')).toBeInTheDocument();

    await user.click(next());
    await waitFor(() => expect(lastDrawing().page).toBe(2));
    await finishLast();
    expect(screen.getByText('Could not render this page: Bad XObject')).toBeInTheDocument();
  });

  it('uses the first width at once, and redraws once 150 ms after a burst of resizes', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderReader();
    await waitFor(() => expect(drawings()).toHaveLength(1));
    // The first measurement counts at once and replaces the unmeasured drawing, which is cancelled.
    report(300);
    await waitFor(() => expect(drawings()).toHaveLength(2));
    expect(drawings()[0]!.cancelled).toBe(true);
    expect(lastDrawing().scale * 600).toBeCloseTo(280);
    await finishLast();

    // From here only the fake clock moves, so a busy machine cannot let the 150 ms run early.
    vi.useRealTimers();
    vi.useFakeTimers();
    report(900);
    report(1400);
    report(2000);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(149);
    });
    expect(drawings()).toHaveLength(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    await vi.waitFor(() => expect(drawings()).toHaveLength(3));
    expect(lastDrawing().scale).toBeCloseTo(1.8);
  });

  it('ignores the text of a drawing that a newer one replaced', async () => {
    const { user } = renderReader();
    await waitFor(() => expect(drawings()).toHaveLength(1));
    await finishLast();
    await user.click(next());
    await waitFor(() => expect(drawings()).toHaveLength(2));
    const pageTwo = lastDrawing();
    report(1000);
    await waitFor(() => expect(drawings()).toHaveLength(3));
    expect(pageTwo.cancelled).toBe(true);
    // The replaced drawing finishing late changes nothing.
    await act(async () => pageTwo.finish());
    expect(pdf.state.textLayers).toBe(1);
    expect(screen.queryByText(/Could not render this page/)).not.toBeInTheDocument();
    await finishLast();
    expect(pdf.state.textLayers).toBe(2);
  });

  it('opens the next reference afresh and closes the last one', async () => {
    const view = renderReader('r1');
    await waitFor(() => expect(drawings()).toHaveLength(1));
    await finishLast();
    view.rerender(fakePage(), <PdfReader itemId="r2" onFill={vi.fn()} />);
    await waitFor(() => expect(drawings()).toHaveLength(2));
    expect(pdf.state.destroyed).toBe(1);
    expect(desktop.calls.filter((c) => c.command === 'vault_read_pdf').map((c) => c.args)).toEqual([{ id: 'r1' }, { id: 'r2' }]);
    expect(screen.getByText('1 / 3')).toBeInTheDocument();
    view.unmount();
    expect(pdf.state.destroyed).toBe(2);
  });
});
