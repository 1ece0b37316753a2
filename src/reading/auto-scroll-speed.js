// The auto-scroll speed's range, the status text while it runs and the one at the end of
// the book.

import { clampNumber } from './theme.js';

export function clampAutoScrollSpeed(speed) {
  return clampNumber(speed, 8, 140, 32);
}

export const runningStatus = (speed) => `滚动中：${speed}px/s`;

export const END_OF_BOOK_STATUS = '已到末页';
