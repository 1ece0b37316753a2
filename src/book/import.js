// Importing the file the user chose, with its progress in the status bar's hint line. A file
// the reading memory knows opens where the reader left it.

import { state } from '../state.js';
import { els } from '../elements.js';
import { openBook, readChosenBook } from './book.js';
import { fileKeyOf } from './text-pipeline.js';
import { bookOpenedBy, chooseBook, mayOpen } from '../memory/owner.js';
import { rememberedPlace } from '../memory/actions.js';
import { sendQueuedSave } from '../memory/save.js';
import { renderHint } from '../reading/reader-view.js';
import { render } from '../render.js';

export async function importFile(file) {
  if (!file) return;
  const choice = chooseBook();
  const fileKey = fileKeyOf(file);
  renderHint('正在读取 TXT...');
  const placeOnceRead = rememberedPlace(fileKey);
  const book = await readChosenBook(file);
  // an unread file leaves the open book, and the hint says the read did not finish
  if (!book) return;
  const { place, lookedUp } = await placeOnceRead();
  // a book the reader chose after this file, or a forget made since, has the last word
  if (!mayOpen(choice, fileKey)) return;
  sendQueuedSave();
  bookOpenedBy(choice, fileKey, { placeKnown: lookedUp });
  openBook(file, book, place);
  // its pages are its own already, so its saves need not wait for the start-up to finish
  state.memoryReady = true;
  render();
  renderHint(place ? '已恢复上次阅读进度' : '已导入，方向键可直接阅读');
  els.reader.focus();
}
