// The platform's text decoder for an encoding label, or null where the platform lacks it.
export function platformDecoder(label) {
  try {
    return new TextDecoder(label);
  } catch {
    return null;
  }
}
