// Importing the file the user chose, with its progress in the status bar's hint line.

import { els } from './elements.js';
import { openBookFile } from './book.js';
import { renderHint } from './reader-view.js';
import { render } from './render.js';

export async function importFile(file) {
  if (!file) return;
  renderHint('正在读取 TXT...');
  // an unread file leaves the open book, and the hint says the read did not finish
  if (!(await openBookFile(file))) return;
  render();
  renderHint('已导入，方向键可直接阅读');
  els.reader.focus();
}
