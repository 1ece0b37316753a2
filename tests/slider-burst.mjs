// A page script for the browser and the desktop tests: fifteen font-size inputs in one task,
// just after a drawn frame, with the font sizes of the settings records the page stores
// meanwhile (every re-cut ends in a redraw, which stores the record): those stored before the
// next frame, and those once two more frames have been drawn.
export const SLIDER_BURST = `
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  await frame();
  const fontSizes = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (key === 'glimmerleaf-state-v1') fontSizes.push(JSON.parse(value).settings.fontSize);
    return setItem.call(this, key, value);
  };
  const slider = document.querySelector('#setting-font');
  for (let size = 13; size <= 27; size++) {
    slider.value = String(size);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
  }
  const inTheFrame = [...fontSizes];
  await frame();
  await frame();
  Storage.prototype.setItem = setItem;
  return { inTheFrame, afterIt: fontSizes };`;

// What the page stores: the first input re-cuts at once, the next frame once for the newest.
export const BURST_STORED = { inTheFrame: [13], afterIt: [13, 27] };
