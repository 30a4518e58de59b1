// The figure's two downloads. The PNG is the very SVG text loaded as an image and drawn at three
// times its size on white, so both files always show the same figure.
import { downloadExport } from '../../../shell/kit/components/export-csv';
import type { PrismaLayout } from './prisma-layout';
import { prismaDownloadSvg } from './prisma-svg';

export const FIGURE_STEM = 'prisma-flow-diagram';
export const PNG_SCALE = 3;
export const DRAW_FAILED = 'The figure could not be drawn.';
export const ENCODE_FAILED = 'The figure could not be saved.';
export const EXPORT_FAILED_TITLE = 'Export failed';
export const EXPORT_FAILED_MESSAGE = 'Could not save the figure. Please try again.';

export function prismaSvgBlob(layout: PrismaLayout): Blob {
  return new Blob([prismaDownloadSvg(layout)], { type: 'image/svg+xml;charset=utf-8' });
}

export async function saveFigureSvg(layout: PrismaLayout, containsPhi: boolean): Promise<void> {
  await downloadExport(prismaSvgBlob(layout), `${FIGURE_STEM}.svg`, containsPhi);
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(DRAW_FAILED));
    image.src = src;
  });
}

export async function figurePng(layout: PrismaLayout): Promise<Blob> {
  const url = URL.createObjectURL(prismaSvgBlob(layout));
  try {
    const image = await loadImage(url);
    const canvas = document.createElement('canvas');
    canvas.width = layout.width * PNG_SCALE;
    canvas.height = layout.height * PNG_SCALE;
    const context = canvas.getContext('2d');
    if (!context) throw new Error(DRAW_FAILED);
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    return await new Promise<Blob>((resolve, reject) => {
      canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(ENCODE_FAILED))), 'image/png');
    });
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function saveFigurePng(layout: PrismaLayout, containsPhi: boolean): Promise<void> {
  await downloadExport(await figurePng(layout), `${FIGURE_STEM}.png`, containsPhi);
}
