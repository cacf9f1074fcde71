// Undo and redo over the description's text: every change the page makes is one step.
export class History {
  constructor(limit = 200) { this.done = []; this.undone = []; this.limit = limit; }
  push(text) {
    if (this.done.length && this.done[this.done.length - 1] === text) return;
    this.done.push(text);
    if (this.done.length > this.limit) this.done.shift();
    this.undone = [];
  }
  undo() {
    if (this.done.length < 2) return null;
    this.undone.push(this.done.pop());
    return this.done[this.done.length - 1];
  }
  redo() {
    if (!this.undone.length) return null;
    const text = this.undone.pop();
    this.done.push(text);
    return text;
  }
}
