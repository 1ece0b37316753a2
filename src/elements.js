// Handles on the document's elements, keyed by their ids in camelCase.

export const els = {};

const UNMAPPED_IDS = new Set(['reader-wrap', 'ai-local-model-options']);

export function $(selector) {
  return document.querySelector(selector);
}

export function camelCaseId(id) {
  return id.replace(/-([a-z0-9])/g, (_, letter) => letter.toUpperCase());
}

export function collectElements(root = document) {
  for (const element of root.querySelectorAll('[id]')) {
    if (!UNMAPPED_IDS.has(element.id)) els[camelCaseId(element.id)] = element;
  }
}
