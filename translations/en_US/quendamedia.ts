<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>QuendaFilePage</name>
    <message><source>全选</source><translation>Select all</translation></message>
    <message><source>另存为</source><translation>Save as</translation></message>
    <message><source>正在加载文件...</source><translation>Loading files...</translation></message>
    <message><source>无数据</source><translation>No data</translation></message>
</context>
<context>
    <name>QuendaFilePages</name>
    <message><source>确定</source><translation>OK</translation></message>
    <message><source>另存为</source><translation>Save as</translation></message>
    <message><source>正在取消…</source><translation>Cancelling…</translation></message>
    <message><source>共%1个文件，已传输%2个文件</source><translation>%2 of %1 files transferred</translation></message>
    <message><source>空间不足</source><translation>Not enough space</translation></message>
    <message><source>内存不足，请清理空间后重新尝试</source><translation>Not enough free space. Please free up space and try again</translation></message>
    <message><source>另存失败</source><translation>Save as failed</translation></message>
    <message><source>共%1个文件，%2个文件未能保存</source><translation>%2 of %1 files could not be saved</translation></message>
    <message><source>工程</source><translation>Projects</translation></message>
    <message><source>媒体文件</source><translation>Media files</translation></message>
    <message><source>摄影测量</source><translation>Photogrammetry</translation></message>
    <message><source>全局标记点</source><translation>Global markers</translation></message>
</context>
</TS>
