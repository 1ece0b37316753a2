// Hands-free reading: the reading area scrolls at a fixed speed and turns pages by itself.
// The reader's pace is the speed: a page is shown for its text's height divided by the speed,
// whether or not it fits the view. The reading area scrolls at that speed to its bottom, and
// the lines then in view get the rest of that time before the page turns.

import { state, pageVars, saveState } from '../state.js';
import { els } from '../elements.js';
import { clampAutoScrollSpeed, END_OF_BOOK_STATUS, runningStatus } from './auto-scroll-speed.js';
import { updateAutoScrollControls } from './auto-scroll-view.js';
import { nextPage } from './navigation.js';

// However long frames stalled (a hidden window), one frame advances at most this much.
const MAX_FRAME_MS = 80;
const BOTTOM_SLACK_PX = 2;

// The step per frame is often below a pixel; a web view that rounds scroll positions would
// never move at slow speeds, so the exact position is carried between frames while the
// reading area stays where the last frame put it.
let exactScrollTop = 0;

function advanceReader(reader, step, bottom) {
  const from = Math.abs(exactScrollTop - reader.scrollTop) < 1 ? exactScrollTop : reader.scrollTop;
  exactScrollTop = Math.min(bottom, from + step);
  reader.scrollTop = exactScrollTop;
}

// How far the reader has read on at the bottom of the page shown, which scrolls no further.
const atBottom = { pages: null, pageIndex: -1, read: 0 };

function textHeight(reader) {
  const text = document.createRange();
  text.selectNodeContents(reader);
  return text.getBoundingClientRect().height;
}

// Whether the page shown has had its time, after reading on by `step` at its bottom.
function readOnAtBottom(reader, step) {
  if (atBottom.pages !== state.pages || atBottom.pageIndex !== state.pageIndex) {
    Object.assign(atBottom, { pages: state.pages, pageIndex: state.pageIndex, read: 0 });
  }
  atBottom.read += step;
  return reader.scrollTop + atBottom.read >= textHeight(reader);
}

function setAutoScrollStatus(message) {
  state.autoScrollStatus = message;
  updateAutoScrollControls();
}

function cancelFrame() {
  if (pageVars.autoScrollFrame !== null) cancelAnimationFrame(pageVars.autoScrollFrame);
  pageVars.autoScrollFrame = null;
}

function requestTick() {
  pageVars.autoScrollFrame = requestAnimationFrame(tickAutoScroll);
}

export function startAutoScroll() {
  cancelFrame();
  state.settings.autoScroll = true;
  state.settings.autoScrollSpeed = clampAutoScrollSpeed(state.settings.autoScrollSpeed);
  setAutoScrollStatus(runningStatus(state.settings.autoScrollSpeed));
  saveState();
  pageVars.autoScrollLastTime = 0;
  requestTick();
}

export function tickAutoScroll(timestamp) {
  if (!state.settings.autoScroll) {
    pageVars.autoScrollFrame = null;
    pageVars.autoScrollLastTime = 0;
    updateAutoScrollControls();
    return;
  }
  if (pageVars.autoScrollLastTime === 0) {
    pageVars.autoScrollLastTime = timestamp;
    requestTick();
    return;
  }
  const elapsed = Math.min(MAX_FRAME_MS, timestamp - pageVars.autoScrollLastTime);
  pageVars.autoScrollLastTime = timestamp;
  const step = (state.settings.autoScrollSpeed * elapsed) / 1000;
  const { reader } = els;
  const bottom = reader.scrollHeight - reader.clientHeight;
  if (reader.scrollTop + reader.clientHeight < reader.scrollHeight - BOTTOM_SLACK_PX) {
    atBottom.read = 0;
    advanceReader(reader, step, bottom);
  } else if (readOnAtBottom(reader, step)) {
    if (state.pageIndex < state.pages.length - 1) {
      nextPage();
      pageVars.autoScrollLastTime = timestamp;
    } else {
      stopAutoScroll(END_OF_BOOK_STATUS);
      return;
    }
  }
  requestTick();
}

export function stopAutoScroll(message = '已停止') {
  cancelFrame();
  pageVars.autoScrollLastTime = 0;
  state.settings.autoScroll = false;
  setAutoScrollStatus(message);
  saveState();
}

export function toggleAutoScroll(enabled) {
  if (enabled) startAutoScroll();
  else stopAutoScroll('已停止');
}

export function handleAutoScrollSpeedInput() {
  state.settings.autoScrollSpeed = clampAutoScrollSpeed(els.settingAutoScrollSpeed.value);
  setAutoScrollStatus(state.settings.autoScroll ? runningStatus(state.settings.autoScrollSpeed) : '未开启');
  saveState();
}
