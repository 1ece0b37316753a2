// The auto-scroll speed's range and the status text while it runs.

import { clampNumber } from './theme.js';

export function clampAutoScrollSpeed(speed) {
  return clampNumber(speed, 8, 140, 32);
}

export const runningStatus = (speed) => `滚动中：${speed}px/s`;
