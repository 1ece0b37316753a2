// WebKitGTK makes the reading font afresh for each size it has not drawn yet, and that costs
// about as much as all the rest of a font-size step, the page re-cut included: the first step
// of a drag to each size would miss its frame. So, once the page is idle after boot, each size
// the font-size slider offers is laid out, one size per task, in a hidden copy of the reading
// area, which then goes; the engine keeps the fonts it made.

import { els } from '../elements.js';

const SAMPLE_LENGTH = 200;

function sliderSizes(slider) {
  const sizes = [];
  for (let size = Number(slider.min); size <= Number(slider.max); size += Number(slider.step)) sizes.push(size);
  return sizes;
}

export function warmReadingFontSizes() {
  const sizes = sliderSizes(els.settingFont);
  const copy = document.createElement('div');
  copy.className = 'reader font-warmup';
  copy.setAttribute('aria-hidden', 'true');
  copy.textContent = els.reader.textContent.slice(0, SAMPLE_LENGTH);
  els.reader.after(copy);
  const layOutNext = () => {
    if (!sizes.length) {
      copy.remove();
      return;
    }
    copy.style.fontSize = `${sizes.shift()}px`;
    void copy.offsetWidth;
    setTimeout(layOutNext, 0);
  };
  setTimeout(layOutNext, 0);
}
