// What a rendered page looks like to a reader, measured from the browser's own layout and
// computed colours: whether the document scrolls sideways, which controls are cut off by a box
// that cannot scroll, and the contrast of every visible text against what is painted behind it.
import { converter, formatHex, parse, wcagContrast } from 'culori';

/**
 * Runs in the page. Returns the document's sideways overflow, the texts with the colours behind
 * them (nearest layer first) and the controls cut off by a box that does not scroll.
 */
function measure({ texts: withTexts, layout }) {
  const root = document.documentElement;
  const seen = new Set();
  const texts = [];
  const cut = [];

  const label = (el) => {
    const parts = [];
    for (let node = el; node && node !== document.body && parts.length < 4; node = node.parentElement) {
      let part = node.tagName.toLowerCase();
      const cls =
        typeof node.className === 'string'
          ? node.className
              .trim()
              .split(/\s+/)
              .filter((c) => c && !c.startsWith('m_'))[0]
          : '';
      if (cls) part += `.${cls}`;
      parts.unshift(part);
    }
    return parts.join(' > ');
  };

  const visible = (el) =>
    el.checkVisibility({
      opacityProperty: true,
      visibilityProperty: true,
      contentVisibilityAuto: true,
    });

  // Inactive controls and decorations carry no contrast requirement: text drawn in a hidden
  // picture is part of the picture, and a disabled control's label is as inactive as the control.
  // Other hidden text (a switch's "ON", a required field's "*") is still read by the eye.
  const exempt = (el) =>
    el.closest(':disabled, [aria-disabled="true"], [data-disabled="true"], [data-disabled=""], [inert]') !== null ||
    (el instanceof SVGElement && el.closest('[aria-hidden="true"]') !== null) ||
    el.closest('label')?.control?.disabled === true;

  const splitLayers = (value) => {
    const parts = [];
    let depth = 0;
    let start = 0;
    for (let i = 0; i < value.length; i += 1) {
      if (value[i] === '(') depth += 1;
      else if (value[i] === ')') depth -= 1;
      else if (value[i] === ',' && depth === 0) {
        parts.push(value.slice(start, i).trim());
        start = i + 1;
      }
    }
    parts.push(value.slice(start).trim());
    return parts;
  };

  const layersOf = (node, style = getComputedStyle(node)) => {
    const layers = [];
    // An SVG shape paints its fill under the figure's text.
    if (node instanceof SVGGeometryElement) {
      const fill = style.fill;
      if (fill && fill !== 'none' && fill !== 'rgba(0, 0, 0, 0)' && !fill.startsWith('url(')) layers.push({ colour: fill });
      return layers;
    }
    const colour = style.backgroundColor;
    // Image layers are listed topmost first and painted over the background colour.
    for (const image of splitLayers(style.backgroundImage)) {
      if (image === 'none') continue;
      const stops = image.match(/(rgba?|color|oklab|oklch|lab|lch|hsla?)\([^()]*(\([^()]*\)[^()]*)*\)|#[0-9a-f]{3,8}\b/gi) ?? [];
      layers.push(stops.length > 0 ? { stops } : { image: true });
    }
    if (colour && colour !== 'rgba(0, 0, 0, 0)') layers.push({ colour });
    return layers;
  };

  // What is painted under a point of an element's text, nearest first, from the browser's own
  // hit testing (so a sliding indicator or an overlay sibling counts, not only ancestors).
  // null when something with a background covers the text there.
  const layersBehind = (el, x, y) => {
    const stack = document.elementsFromPoint(x, y);
    const at = stack.indexOf(el);
    if (at < 0) return null;
    for (const above of stack.slice(0, at)) {
      if (el.contains(above)) continue;
      if (layersOf(above).length > 0) return null;
    }
    const layers = [];
    for (const node of stack.slice(at)) layers.push(...layersOf(node));
    let opacity = 1;
    for (let node = el; node; node = node.parentElement) opacity *= Number(getComputedStyle(node).opacity);
    return { layers, opacity, base: getComputedStyle(root).backgroundColor };
  };

  // Hit testing skips what takes no pointer events; for measuring, everything does.
  const hit = document.createElement('style');
  hit.textContent = '* { pointer-events: auto !important; }';
  document.head.append(hit);
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = withTexts ? walker.nextNode() : null; node; node = walker.nextNode()) {
    if (!node.textContent.trim()) continue;
    const el = node.parentElement;
    if (!el || seen.has(el)) continue;
    seen.add(el);
    if (['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'TITLE', 'OPTION'].includes(el.tagName)) continue;
    if (!visible(el) || exempt(el)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const box = range.getBoundingClientRect();
    if (box.width < 2 || box.height < 2) continue;
    const style = getComputedStyle(el);
    // SVG text is painted in its fill.
    const colour = el instanceof SVGElement ? style.fill : style.color;
    if (style.clip === 'rect(0px, 0px, 0px, 0px)' || style.clipPath === 'inset(50%)') continue;
    const behind = layersBehind(el, box.left + Math.min(box.width, 8) / 2, box.top + box.height / 2);
    if (!behind) continue;
    texts.push({
      text: node.textContent.trim().slice(0, 60),
      where: label(el),
      colour,
      size: parseFloat(style.fontSize),
      weight: Number(style.fontWeight),
      ...behind,
    });
  }
  // A field's placeholder is text too, painted in its own colour over the field.
  for (const field of withTexts ? document.querySelectorAll('input[placeholder], textarea[placeholder]') : []) {
    if (field.value !== '' || !field.placeholder.trim() || !visible(field) || exempt(field)) continue;
    const box = field.getBoundingClientRect();
    if (box.width < 2 || box.height < 2) continue;
    const style = getComputedStyle(field, '::placeholder');
    const behind = layersBehind(field, box.left + box.width / 2, box.top + box.height / 2);
    if (!behind) continue;
    texts.push({
      text: field.placeholder.trim().slice(0, 60),
      where: `${label(field)}::placeholder`,
      colour: style.color,
      size: parseFloat(style.fontSize),
      weight: Number(style.fontWeight),
      ...behind,
    });
  }

  hit.remove();

  // A control reaching outside a box that clips without scrolling is cut off for the user.
  const controls = layout ? document.querySelectorAll('button, a[href], [role="tab"], [role="button"], label, h1, h2, h3, input, select, textarea') : [];
  for (const el of controls) {
    if (!visible(el) || el.closest('[aria-hidden="true"], [inert]')) continue;
    // What is cut is the control's content: its padding may reach past a box's edge on purpose.
    const content = document.createRange();
    content.selectNodeContents(el);
    const shown = el.textContent.trim() ? content.getBoundingClientRect() : el.getBoundingClientRect();
    if (shown.width < 2 || shown.height < 2) continue;
    // Beyond a box that scrolls, what lies outside it can be scrolled to; from there up, that box
    // itself must not be cut (in that axis its extent stands for the control's).
    let box = { left: shown.left, right: shown.right, top: shown.top, bottom: shown.bottom };
    for (let up = el.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      // The root's box is the window, which scrolls unless the root says otherwise.
      const outer =
        up === root
          ? {
              left: 0,
              top: 0,
              right: root.clientWidth,
              bottom: root.clientHeight,
              width: root.clientWidth,
              height: root.clientHeight,
            }
          : up.getBoundingClientRect();
      const over = {
        x: box.left < outer.left - 1 || box.right > outer.right + 1,
        y: box.top < outer.top - 1 || box.bottom > outer.bottom + 1,
      };
      let clipped = false;
      for (const axis of ['x', 'y']) {
        const overflow = axis === 'x' ? style.overflowX : style.overflowY;
        if (overflow === 'visible') continue;
        if (overflow === 'auto' || overflow === 'scroll') {
          if (axis === 'x') box = { ...box, left: outer.left, right: outer.right };
          else box = { ...box, top: outer.top, bottom: outer.bottom };
        } else if (over[axis] && outer.width >= 2 && outer.height >= 2) clipped = true;
      }
      if (clipped) {
        cut.push({
          text: (el.textContent || el.getAttribute('aria-label') || el.tagName).trim().slice(0, 60),
          where: label(el),
          by: label(up),
        });
        break;
      }
    }
  }

  // The chosen tab is shown whole, even in a strip that scrolls sideways.
  for (const tab of layout ? document.querySelectorAll('[role="tab"][aria-selected="true"]') : []) {
    if (!visible(tab) || tab.closest('[aria-hidden="true"], [inert]')) continue;
    const box = tab.getBoundingClientRect();
    for (let up = tab.parentElement; up && up !== document.body; up = up.parentElement) {
      if (getComputedStyle(up).overflowX === 'visible') continue;
      const outer = up.getBoundingClientRect();
      if (box.left < outer.left - 1 || box.right > outer.right + 1) {
        cut.push({ text: tab.textContent.trim().slice(0, 60), where: label(tab), by: label(up) });
        break;
      }
    }
  }

  const docStyle = getComputedStyle(root);
  return {
    overflowX: root.scrollWidth - root.clientWidth,
    // The window-high layouts' own areas scroll down, never sideways.
    areaOverflowX: Math.max(
      0,
      ...[...document.querySelectorAll('main.protected-layout__main, [data-library-grid] > *')]
        .filter((el) => ['auto', 'scroll'].includes(getComputedStyle(el).overflowX))
        .map((el) => el.scrollWidth - el.clientWidth),
    ),
    overflowY: docStyle.overflowY === 'hidden' ? 0 : root.scrollHeight - root.clientHeight,
    // A page laid out as the window's height, scrolling in its own areas.
    appFrame: document.querySelector('.protected-layout--desktop, [data-library-grid]') !== null,
    texts,
    cut,
  };
}

const toSrgb = converter('rgb');
const WHITE = { mode: 'rgb', r: 1, g: 1, b: 1, alpha: 1 };

function rgbOf(text) {
  const parsed = parse(text);
  return parsed ? { ...toSrgb(parsed), alpha: parsed.alpha ?? 1 } : null;
}

/** `top` painted over the opaque `bottom`. */
function over(top, bottom) {
  const a = top.alpha;
  const mix = (k) => top[k] * a + bottom[k] * (1 - a);
  return { mode: 'rgb', r: mix('r'), g: mix('g'), b: mix('b'), alpha: 1 };
}

/** The worst contrast of one text over any of its possible backgrounds; null when unknown. */
function contrastOf(item) {
  // Nearest layers first, down to the first opaque one; a gradient counts as each of its stops.
  const stack = [];
  let bottom = null;
  for (const layer of item.layers) {
    if (layer.image) return null;
    const colours = (layer.stops ?? [layer.colour]).map(rgbOf).filter(Boolean);
    // A faint pattern (a grid of hairlines, a sheen) does not change what the text is read against.
    if (colours.length === 0 || (layer.stops && colours.every((c) => c.alpha <= 0.15))) continue;
    if (colours.every((c) => c.alpha >= 0.999)) {
      bottom = colours;
      break;
    }
    stack.push(colours);
  }
  let backgrounds = bottom ?? [rgbOf(item.base) ?? WHITE].map((c) => (c.alpha >= 0.999 ? c : over(c, WHITE)));
  for (const colours of stack.reverse()) backgrounds = backgrounds.flatMap((b) => colours.map((c) => over(c, b)));
  const text = rgbOf(item.colour);
  if (!text) return null;
  const ink = { ...text, alpha: text.alpha * item.opacity };
  // Invisible text (a selectable layer over a drawn page) is not read against anything.
  if (ink.alpha < 0.05) return null;
  let worst = null;
  for (const b of backgrounds) {
    const painted = over(ink, b);
    const ratio = wcagContrast(painted, b);
    if (!worst || ratio < worst.ratio) worst = { ratio, ink: formatHex(painted), background: formatHex(b) };
  }
  return worst;
}

/** Large text (24 px, or 18.66 px bold) needs 3:1, other text 4.5:1. */
const required = ({ size, weight }) => (size >= 24 || (size >= 18.66 && weight >= 700) ? 3 : 4.5);

/**
 * Measures the page as shown now. `layout`: {overflowX, overflowY, appFrame, cut: [{text, where,
 * by}]}; `texts`: lowContrast: [{text, where, ratio, need, ink, background}] (colours as painted).
 */
export async function looksOf(page, { layout = true, texts = true } = {}) {
  const seen = await page.evaluate(measure, { layout, texts });
  const lowContrast = [];
  for (const item of seen.texts) {
    const worst = contrastOf(item);
    if (!worst) continue;
    const need = required(item);
    if (worst.ratio < need - 0.005)
      lowContrast.push({
        text: item.text,
        where: item.where,
        ratio: Math.round(worst.ratio * 100) / 100,
        need,
        ink: worst.ink,
        background: worst.background,
      });
  }
  return {
    overflowX: seen.overflowX,
    areaOverflowX: seen.areaOverflowX,
    overflowY: seen.overflowY,
    appFrame: seen.appFrame,
    cut: seen.cut,
    lowContrast,
  };
}
