// The page's starting values: the sample shown before any book is imported, and the default
// settings.

export const sampleText = [
  '导入一本 TXT 后，这里会变成近透明阅读窗口。',
  '',
  '基础壳阶段已经保留核心操作：',
  '1. 上下方向键滚动当前页。',
  '2. 左右方向键上一页 / 下一页。',
  '3. Ctrl+O 导入 TXT，Ctrl+, 打开设置，Ctrl+M 进入迷你模式。',
  '',
  '下一阶段会把全局快捷键、系统托盘、文件持久化和更精确分页继续迁进来。',
].join('\n');

// Key order is the order of the stored record.
export const defaultSettings = Object.freeze({
  alpha: 0.18,
  textAlpha: 0.88,
  textBrightness: 1,
  textColor: '#d6ffef',
  fontSize: 16,
  lineHeight: 1.78,
  width: 68,
  memoryMode: true,
  autoScroll: false,
  autoScrollSpeed: 32,
  bossShortcut: 'CommandOrControl+Alt+R',
  aiMode: 'off',
  aiLocalEndpoint: 'http://127.0.0.1:11434',
  aiLocalModel: 'qwen2.5:7b',
  aiOnlineEndpoint: '',
  aiOnlineModel: '',
});
