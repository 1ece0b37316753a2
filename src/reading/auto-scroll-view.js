// The auto-scroll section of the settings panel.

import { state } from '../state.js';
import { els } from '../elements.js';
import { runningStatus } from './auto-scroll-speed.js';

export function updateAutoScrollControls() {
  const { autoScroll, autoScrollSpeed } = state.settings;
  els.settingAutoScroll.checked = autoScroll === true;
  els.settingAutoScrollSpeed.value = autoScrollSpeed;
  els.autoScrollStatus.textContent = state.autoScrollStatus || (autoScroll ? runningStatus(autoScrollSpeed) : '未开启');
}
