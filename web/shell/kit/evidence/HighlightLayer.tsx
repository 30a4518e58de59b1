// Boxes over a drawn PDF page: the quoted passage, its lines, the number, the figure, a chip,
// margin bars and a dimming of the rest. Pixel units; it never takes pointer events.
import { useLayoutEffect, type ReactNode } from 'react';

export interface PixelBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface LayerContent {
  pageFlag?: string;
  figure?: PixelBox | null;
  figureLabel?: string;
  figureDerived?: boolean;
  context: PixelBox[];
  quote: PixelBox[];
  numbers: PixelBox[];
  weak: boolean;
  foundInViewer: boolean;
  chip: string;
}

export interface HighlightLayerProps {
  width: number;
  height: number;
  left: number;
  top: number;
  content: LayerContent | null;
  onExtent?: (extent: { top: number; left: number }) => void;
}

const GROW = 7;

/** Bars in the left margin: nearby boxes (48 px apart at most) share one. */
export function marginBars(boxes: readonly PixelBox[]): PixelBox[] {
  const sorted = [...boxes].sort((a, b) => a.top - b.top);
  const bars: { top: number; bottom: number; left: number }[] = [];
  for (const b of sorted) {
    const cur = bars[bars.length - 1];
    if (cur && b.top <= cur.bottom + 48) {
      cur.bottom = Math.max(cur.bottom, b.top + b.height);
      cur.left = Math.min(cur.left, b.left);
    } else bars.push({ top: b.top, bottom: b.top + b.height, left: b.left });
  }
  return bars.map((b) => ({ left: Math.max(0, b.left - 14), top: b.top, width: 6, height: Math.max(8, b.bottom - b.top) }));
}

const place = (b: PixelBox) => ({ left: b.left, top: b.top, width: b.width, height: b.height });

export function HighlightLayer({ width, height, left, top, content, onExtent }: HighlightLayerProps) {
  const all = content && !content.pageFlag ? [...content.quote, ...content.context, ...content.numbers, ...(content.figure ? [content.figure] : [])] : [];
  const extentTop = all.length ? Math.min(...all.map((b) => b.top)) : null;
  const extentLeft = all.length ? Math.min(...all.map((b) => b.left)) : null;

  useLayoutEffect(() => {
    if (extentTop !== null && extentLeft !== null) onExtent?.({ top: extentTop, left: extentLeft });
  }, [extentTop, extentLeft, onExtent]);

  if (!content) return null;
  const style = { position: 'absolute' as const, left, top, width, height, pointerEvents: 'none' as const };
  if (content.pageFlag) {
    return (
      <div className="xr-hl" style={style} data-testid="highlight-layer">
        <div className="xr-hl__flag">{content.pageFlag}</div>
      </div>
    );
  }
  const holes = [...content.quote, ...content.context, ...(content.figure ? [content.figure] : [])];
  const quoteClass = content.weak ? 'xr-hl__quote xr-hl__quote--weak' : content.foundInViewer ? 'xr-hl__quote xr-hl__quote--found' : 'xr-hl__quote xr-hl__quote--exact';
  const children: ReactNode[] = [];
  if (content.figure) {
    children.push(<div key="fig" className="xr-hl__figure" style={place(content.figure)} />);
    if (content.figureLabel) {
      const above = content.figureDerived ? 40 : 26;
      children.push(
        <div key="figl" className="xr-hl__figlabel" style={{ left: content.figure.left, top: Math.max(0, content.figure.top - above), maxWidth: 280 }}>
          {content.figureLabel}
        </div>,
      );
    }
  }
  content.context.forEach((b, i) => children.push(<div key={`c${i}`} className="xr-hl__context" style={place(b)} />));
  content.quote.forEach((b, i) => children.push(<div key={`q${i}`} className={quoteClass} data-kind="quote" style={place(b)} />));
  content.numbers.forEach((b, i) => children.push(<div key={`n${i}`} className="xr-hl__number" style={place(b)} />));
  return (
    <div className="xr-hl" style={style} data-testid="highlight-layer">
      {holes.length > 0 && (
        <svg className="xr-hl__dim" width={width} height={height} aria-hidden>
          <defs>
            <mask id="xr-hl-mask">
              <rect x={0} y={0} width={width} height={height} fill="white" />
              {holes.map((b, i) => (
                <rect key={i} x={b.left - GROW} y={b.top - GROW} width={b.width + 2 * GROW} height={b.height + 2 * GROW} rx={4} fill="black" />
              ))}
            </mask>
          </defs>
          <rect x={0} y={0} width={width} height={height} mask="url(#xr-hl-mask)" className="xr-hl__dimfill" />
        </svg>
      )}
      {children}
      {marginBars(all).map((b, i) => (
        <div key={`m${i}`} className="xr-hl__bar" style={place(b)} />
      ))}
      {content.chip && (
        <div
          className={`xr-hl__chip${content.weak ? ' xr-hl__chip--weak' : ''}`}
          data-testid="highlight-chip"
          style={{ left: Math.max(4, extentLeft ?? 0), top: Math.max(2, (extentTop ?? 0) - 24) }}
        >
          {content.chip}
        </div>
      )}
    </div>
  );
}
