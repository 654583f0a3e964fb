import { describe, expect, it } from 'vitest';
import { placeMenu } from './menuPlacement';

const viewport = { width: 1280, height: 800 };
const menu = { width: 200, height: 180 };

describe('context menu placement', () => {
  it.each([
    ['room below and right: at the pointer', { x: 100, y: 100 }, { left: 100, top: 100 }],
    ['50 px from the bottom right corner: above the pointer, right edge 8 px in', { x: 1230, y: 750 }, { left: 1072, top: 570 }],
    ['too tall for above or below: ends at the bottom margin', { x: 100, y: 120 }, { left: 100, top: 92 }, { width: 200, height: 700 }],
    ['never before the top or left margin', { x: 2, y: 3 }, { left: 8, top: 8 }],
  ])('%s', (_name, pointer, expected, size = menu) => {
    expect(placeMenu(pointer, size, viewport)).toEqual(expected);
  });
});
