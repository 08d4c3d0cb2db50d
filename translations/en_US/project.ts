<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>SavePrjDialog</name>
    <message>
        <source>新建项目</source>
        <translation>New Project</translation>
    </message>
    <message>
        <source>文件名:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>位置:</source>
        <translation>Location:</translation>
    </message>
    <message>
        <source>设置默认保存路径</source>
        <translation>Set as default save path</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>新建1</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>文件名不能为空</source>
        <translation>The file name cannot be empty</translation>
    </message>
    <message>
        <source>文件名包含特殊字符，请重新输入</source>
        <translation>The file name contains special characters; enter another</translation>
    </message>
    <message>
        <source>“文件名”已存在，请重新输入</source>
        <translation>A folder of this name already exists; enter another</translation>
    </message>
    <message>
        <source>标记点扫描</source>
        <translation>Marker scan</translation>
    </message>
    <message>
        <source>特征扫描</source>
        <translation>Feature scan</translation>
    </message>
    <message>
        <source>全场高速扫描</source>
        <translation>Full-field high-speed scan</translation>
    </message>
    <message>
        <source>交叉线扫描</source>
        <translation>Cross-line scan</translation>
    </message>
    <message>
        <source>平行多线扫描</source>
        <translation>Parallel multi-line scan</translation>
    </message>
    <message>
        <source>转台自动扫描</source>
        <translation>Automatic turntable scan</translation>
    </message>
</context>
<context>
    <name>NlMainWindow</name>
    <message>
        <source>当前已在新工程</source>
        <translation>You are already in a new project</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>打开工程</source>
        <translation>Open Project</translation>
    </message>
    <message>
        <source>错误提示</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>工程保存失败</source>
        <translation>The project could not be saved</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>保存工程</source>
        <translation>Save Project</translation>
    </message>
    <message>
        <source>当前工程已编辑，您是否要保存这些设置？</source>
        <translation>The project was edited. Do you want to save the changes?</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>不保存</source>
        <translation>Don't Save</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>请使用 Nalo Scan 5 软件打开该工程</source>
        <translation>Please open this project with Nalo Scan 5</translation>
    </message>
    <message>
        <source>当前软件版本不是最新版本，该工程/模型需要更新至最新版本后才能打开</source>
        <translation>This version is not the latest; the project or model opens only after updating to the latest version</translation>
    </message>
    <message>
        <source>去更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>导入模型</source>
        <translation>Import Model</translation>
    </message>
    <message>
        <source>加载模型数据失败</source>
        <translation>Loading the model data failed</translation>
    </message>
    <message>
        <source>请点击绿色边缘选择孔洞</source>
        <translation>Click a green edge to choose a hole</translation>
    </message>
    <message>
        <source>电脑不满足要求，请根据我们给出的电脑配置使用软件</source>
        <translation>This computer does not meet the requirements; please use the software on the recommended configuration</translation>
    </message>
    <message>
        <source>帧率过低，请确认插入USB3.0口，如使用Type-C接口，请尝试拔掉USB线，绿色指示灯常亮后插入再次连接</source>
        <translation>The frame rate is too low. Make sure the scanner is on a USB 3.0 port; with Type-C, unplug the cable and plug it in again once the green light stays on</translation>
    </message>
</context>
<context>
    <name>NaloProjectManager</name>
    <message>
        <source>新建工程失败</source>
        <translation>Project not created</translation>
    </message>
    <message>
        <source>当前存储路径无法写入，请在首选项中重新设置</source>
        <translation>The save path cannot be written to. Please choose another one in Settings.</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Save failed</translation>
    </message>
    <message>
        <source>当前磁盘可用空间不足，无法保存数据，请清理磁盘空间</source>
        <translation>The disk does not have enough free space to save the data. Please free some disk space.</translation>
    </message>
    <message>
        <source>打开模型</source>
        <translation>Open Model</translation>
    </message>
    <message>
        <source>处理中……</source>
        <translation>Processing…</translation>
    </message>
</context>
</TS>
