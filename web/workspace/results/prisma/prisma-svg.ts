// Paints a laid-out flow figure as an SVG element tree and writes it as text. The same tree is
// shown in the dialog (on-screen theme, selectable boxes) and saved (download theme, sized).
import { dropXmlForbidden, type LaidBox, type LaidLine, type PrismaLayout } from './prisma-layout';

export interface PrismaTheme {
  font: string;
  background: string | null;
  text: string;
  muted: string;
  mainFill: string;
  mainStroke: string;
  sideFill: string;
  sideStroke: string;
  rail: string;
  railText: string;
  arrow: string;
  selected: string;
  editedFill: string;
  editedText: string;
}

export const SCREEN_THEME: PrismaTheme = {
  font: 'var(--font-family)',
  background: null,
  text: 'var(--color-text)',
  muted: 'var(--color-text-muted)',
  mainFill: 'var(--color-background-sky-blue)',
  mainStroke: 'var(--primary-color)',
  sideFill: 'var(--color-surface)',
  sideStroke: 'var(--color-border-strong)',
  rail: 'var(--primary-color)',
  railText: 'var(--color-text-light)',
  arrow: 'var(--color-text-secondary)',
  selected: 'var(--color-heading)',
  editedFill: 'var(--status-warn-bg)',
  editedText: 'var(--status-warn-fg)',
};

export const DOWNLOAD_THEME: PrismaTheme = {
  font: 'Arial, Helvetica, sans-serif',
  background: '#ffffff',
  text: '#111111',
  muted: '#444444',
  mainFill: '#eef1fd',
  mainStroke: '#1a33b6',
  sideFill: '#ffffff',
  sideStroke: '#6b7280',
  rail: '#1a33b6',
  railText: '#ffffff',
  arrow: '#222222',
  selected: '#111111',
  editedFill: '#fff0e2',
  editedText: '#963f00',
};

export interface SvgNode {
  tag: string;
  attrs: [string, string | number][];
  style: [string, string | number][];
  text: string;
  children: SvgNode[];
}

function node(tag: string, attrs: [string, string | number][] = [], style: [string, string | number][] = [], text = '', children: SvgNode[] = []): SvgNode {
  return { tag, attrs, style, text, children };
}

const SVG_NS = 'http://www.w3.org/2000/svg';

const LINE_STYLE: Record<LaidLine['weight'], { size: string; weight: number }> = {
  title: { size: '13px', weight: 600 },
  count: { size: '15px', weight: 700 },
  body: { size: '12.5px', weight: 400 },
  muted: { size: '13px', weight: 500 },
};

function textLine(line: LaidLine, x: number, theme: PrismaTheme, centred: boolean): SvgNode {
  const attrs: [string, string | number][] = [
    ['x', x],
    ['y', line.y],
  ];
  if (centred) attrs.push(['text-anchor', 'middle']);
  if (/^\s/.test(line.text)) attrs.push(['xml:space', 'preserve']);
  const look = LINE_STYLE[line.weight];
  return node(
    'text',
    attrs,
    [
      ['font-size', look.size],
      ['font-weight', look.weight],
      ['fill', line.weight === 'muted' ? theme.muted : theme.text],
    ],
    line.text,
  );
}

function badge(box: LaidBox, theme: PrismaTheme): SvgNode[] {
  const x = box.x + box.w - 44;
  const y = box.y + 5;
  return [
    node(
      'rect',
      [
        ['x', x],
        ['y', y],
        ['width', 38],
        ['height', 14],
        ['rx', 7],
      ],
      [
        ['fill', theme.editedFill],
        ['stroke', theme.editedText],
        ['stroke-width', 0.8],
      ],
    ),
    node(
      'text',
      [
        ['x', x + 19],
        ['y', y + 10.2],
        ['text-anchor', 'middle'],
      ],
      [
        ['font-size', '9.5px'],
        ['font-weight', 600],
        ['fill', theme.editedText],
      ],
      'edited',
    ),
  ];
}

function boxShape(box: LaidBox, theme: PrismaTheme, selected: boolean): SvgNode[] {
  const frame = [
    ['x', box.x],
    ['y', box.y],
    ['width', box.w],
    ['height', box.h],
  ] as [string, number][];
  if (box.kind === 'row') {
    // A row's rule keeps the text's inset from the frame's sides, so the rows read as inside it.
    const shapes = [
      node('rect', frame, [['fill', 'transparent']]),
      node(
        'line',
        [
          ['x1', box.x + 12],
          ['y1', box.y],
          ['x2', box.x + box.w - 12],
          ['y2', box.y],
        ],
        [
          ['stroke', theme.sideStroke],
          ['stroke-width', 1],
        ],
      ),
    ];
    if (selected) {
      shapes.push(
        node(
          'rect',
          [
            ['x', box.x + 1.5],
            ['y', box.y + 1.5],
            ['width', box.w - 3],
            ['height', box.h - 3],
            ['rx', 4],
          ],
          [
            ['fill', 'none'],
            ['stroke', theme.selected],
            ['stroke-width', 2.5],
          ],
        ),
      );
    }
    return shapes;
  }
  const fill = box.kind === 'main' ? theme.mainFill : box.kind === 'frame' ? 'none' : theme.sideFill;
  const stroke = box.kind === 'main' ? theme.mainStroke : theme.sideStroke;
  const style: [string, string | number][] = [
    ['fill', fill],
    ['stroke', selected ? theme.selected : stroke],
    ['stroke-width', selected ? 3 : 1.6],
  ];
  if (box.kind === 'pending') style.push(['stroke-dasharray', '6 5']);
  return [node('rect', [...frame, ['rx', 6]], style)];
}

function drawBox(box: LaidBox, theme: PrismaTheme, selectedId: string | null, interactive: boolean): SvgNode {
  const selected = box.boxId !== null && box.boxId === selectedId;
  const centred = box.kind === 'pending';
  const children = [
    ...boxShape(box, theme, selected),
    ...box.lines.map((line) => textLine(line, centred ? box.x + box.w / 2 : box.x + 12, theme, centred)),
    ...(box.edited ? badge(box, theme) : []),
  ];
  const attrs: [string, string | number][] = [];
  const style: [string, string | number][] = [];
  if (interactive && box.boxId !== null) {
    attrs.push(['data-box', box.boxId], ['tabindex', 0], ['role', 'button'], ['aria-label', `Edit ${box.lines[0]?.text ?? ''}`]);
    style.push(['cursor', 'pointer']);
  }
  return node('g', attrs, style, '', children);
}

export interface DrawOptions {
  selected?: string | null;
  interactive?: boolean;
  sized?: boolean;
}

export function drawPrismaSvg(layout: PrismaLayout, theme: PrismaTheme, { selected = null, interactive = false, sized = false }: DrawOptions = {}): SvgNode {
  const children: SvgNode[] = [
    node('defs', [], [], '', [
      node(
        'marker',
        [
          ['id', 'prisma-arrow'],
          ['viewBox', '0 0 10 10'],
          ['refX', 9],
          ['refY', 5],
          ['markerWidth', 8],
          ['markerHeight', 8],
          ['orient', 'auto-start-reverse'],
        ],
        [],
        '',
        [node('path', [['d', 'M 0 0 L 10 5 L 0 10 z']], [['fill', theme.arrow]])],
      ),
    ]),
  ];
  if (theme.background)
    children.push(
      node(
        'rect',
        [
          ['x', 0],
          ['y', 0],
          ['width', layout.width],
          ['height', layout.height],
        ],
        [['fill', theme.background]],
      ),
    );
  children.push(
    node(
      'text',
      [
        ['x', layout.title.x],
        ['y', layout.title.y],
      ],
      [
        ['font-size', '15px'],
        ['font-weight', 700],
        ['fill', theme.text],
      ],
      layout.title.text,
    ),
  );
  for (const rail of layout.rails) {
    const cx = rail.x + rail.w / 2 + 4.5;
    const cy = rail.y + rail.h / 2;
    children.push(
      node('g', [], [], '', [
        node(
          'rect',
          [
            ['x', rail.x],
            ['y', rail.y],
            ['width', rail.w],
            ['height', rail.h],
            ['rx', 5],
          ],
          [['fill', theme.rail]],
        ),
        node(
          'text',
          [
            ['x', cx],
            ['y', cy],
            ['transform', `rotate(-90 ${cx} ${cy})`],
            ['text-anchor', 'middle'],
          ],
          [
            ['font-size', '11.5px'],
            ['font-weight', 700],
            ['letter-spacing', '0.03em'],
            ['fill', theme.railText],
          ],
          rail.label.toUpperCase(),
        ),
      ]),
    );
  }
  for (const arrow of layout.arrows) {
    const style: [string, string | number][] = [
      ['stroke', theme.arrow],
      ['stroke-width', 1.6],
    ];
    if (arrow.dashed) style.push(['stroke-dasharray', '5 4']);
    children.push(
      node(
        'line',
        [
          ['x1', arrow.x1],
          ['y1', arrow.y1],
          ['x2', arrow.x2],
          ['y2', arrow.y2],
          ['marker-end', 'url(#prisma-arrow)'],
        ],
        style,
      ),
    );
  }
  const ordered = [...layout.boxes.filter((b) => b.kind === 'frame'), ...layout.boxes.filter((b) => b.kind !== 'frame')];
  for (const box of ordered) children.push(drawBox(box, theme, selected, interactive));
  for (const line of layout.foot) {
    children.push(
      node(
        'text',
        [
          ['x', 8],
          ['y', line.y],
        ],
        [
          ['font-size', '10.5px'],
          ['fill', theme.muted],
        ],
        line.text,
      ),
    );
  }
  const rootAttrs: [string, string | number][] = [
    ['xmlns', SVG_NS],
    ['viewBox', `0 0 ${layout.width} ${layout.height}`],
    ['role', 'img'],
    ['aria-label', 'PRISMA 2020 flow diagram'],
  ];
  if (sized) rootAttrs.push(['width', layout.width], ['height', layout.height]);
  else rootAttrs.push(['width', '100%']);
  return node('svg', rootAttrs, [['font-family', theme.font]], '', children);
}

export function escapeXml(value: string | number): string {
  return dropXmlForbidden(String(value)).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

export function svgText(root: SvgNode): string {
  const attrs = root.attrs.map(([name, value]) => ` ${name}="${escapeXml(value)}"`).join('');
  const style = root.style.length > 0 ? ` style="${escapeXml(root.style.map(([name, value]) => `${name}:${value}`).join(';'))}"` : '';
  return `<${root.tag}${attrs}${style}>${escapeXml(root.text)}${root.children.map(svgText).join('')}</${root.tag}>`;
}

/** The file's text: the sized figure in the download colours. */
export function prismaDownloadSvg(layout: PrismaLayout): string {
  return svgText(drawPrismaSvg(layout, DOWNLOAD_THEME, { sized: true }));
}
