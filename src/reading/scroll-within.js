// Scrolling one box so that part of its contents is in view, and no box around it: the
// engine's own scrolling into view also moves the boxes around it, and a panel still sliding
// in lies outside the window.

// `top` and `bottom` are where that part lies in the window, as getBoundingClientRect gives
// them. Brought into view at the nearer edge, or at the middle when `centred`; a part taller
// than the box shows its top.
export function scrollWithin(box, top, bottom, { centred = false } = {}) {
  const viewTop = box.getBoundingClientRect().top + box.clientTop;
  const from = top - viewTop + box.scrollTop;
  const to = bottom - viewTop + box.scrollTop;
  const height = box.clientHeight;
  if (centred) box.scrollTop = (from + to - height) / 2;
  else if (from < box.scrollTop || to - from > height) box.scrollTop = from;
  else if (to > box.scrollTop + height) box.scrollTop = to - height;
}
